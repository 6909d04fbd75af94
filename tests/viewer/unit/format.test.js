// How sizes, counts, moments and names are written on the page.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { load } = require("./load.js");

const { format } = load();

test("binary units at their edges, and exact bytes past 2^53", () => {
  const cases = [
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KiB"],
    [1536, "1.5 KiB"],
    [10 * 1024 - 1, "10 KiB"],
    [1024 ** 3 * 1.25, "1.25 GiB"],
    [2 ** 64, "16 EiB"]
  ];
  for (const [size, text] of cases) assert.equal(format.binary(size), text, String(size));
  assert.equal(format.bytes(1), "1 byte");
  assert.equal(format.bytes(1234567), "1,234,567 bytes");
  assert.equal(format.bytes(2 ** 64, 18446744073709551615n), "18,446,744,073,709,551,615 bytes");
});

test("shares, counts and names with control characters", () => {
  assert.deepEqual(
    [
      [1, 3],
      [1, 200],
      [1, 2000],
      [0, 5],
      [5, 0],
      [10, 10]
    ].map(([p, w]) => format.percent(p, w)),
    ["33.3 %", "0.50 %", "<0.1 %", "0.0 %", "0 %", "100.0 %"]
  );
  assert.equal(format.count(1, "file", "files"), "1 file");
  assert.equal(format.count(1000, "file", "files"), "1,000 files");
  assert.equal(format.visible("a\tb\nc\u001b\u007f"), "a\\tb\\nc\\u001b\\u007f");
});

test("moments in the reader's time zone and spans as a clock shows them", () => {
  const when = new Date(2026, 11, 7, 9, 5, 30);
  assert.equal(format.date(when), "2026-12-07 09:05");
  assert.equal(format.date(when.toISOString()), "2026-12-07 09:05");
  assert.equal(format.date("not a date"), "not a date");
  assert.deepEqual([0, 999, 7000, 754000, 3723000].map(format.duration), [
    "0:00",
    "0:00",
    "0:07",
    "12:34",
    "1:02:03"
  ]);
});
