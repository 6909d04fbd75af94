// A list as CSV, and the squarified layout.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { load } = require("./load.js");

const ns = load();

test("CSV fields are quoted only when they must be, quotes doubled", () => {
  assert.deepEqual(
    ["plain", "a,b", 'say "hi"', "two\nlines", "cr\r", "tab\there", "", null].map(ns.csv.field),
    ["plain", '"a,b"', '"say ""hi"""', '"two\nlines"', '"cr\r"', "tab\there", "", ""]
  );
  assert.equal(
    ns.csv.table([
      ["a", "b"],
      ["c,d", "e"]
    ]),
    'a,b\r\n"c,d",e\r\n'
  );
});

test("every rectangle's area is its share, inside the whole, for any shape", () => {
  const RECT = ns.layout.RECT;
  for (const sizes of [[6, 6, 4, 3, 2, 2, 1], [1], [1000, 1, 1, 1], [3, 0, 0], []]) {
    for (const [w, h] of [
      [600, 400],
      [80, 900],
      [1, 1]
    ]) {
      const out = ns.layout.squarify(5, 7, w, h, sizes);
      const total = sizes.reduce((a, b) => a + b, 0);
      let covered = 0;
      sizes.forEach((s, i) => {
        const [x, y, rw, rh] = out.slice(RECT * i, RECT * i + RECT);
        assert.ok(
          Math.abs(rw * rh - (s * w * h) / total) < 1e-6 * w * h,
          `${sizes} ${w}x${h} ${i}`
        );
        if (s)
          assert.ok(
            x >= 5 - 1e-9 && y >= 7 - 1e-9 && x + rw <= 5 + w + 1e-9 && y + rh <= 7 + h + 1e-9
          );
        covered += rw * rh;
      });
      if (total) assert.ok(Math.abs(covered - w * h) < 1e-6 * w * h);
    }
  }
});
