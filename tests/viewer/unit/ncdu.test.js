// ncdu's JSON export read into records.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { load, utf8, readAll } = require("./load.js");

const ns = load();

function exported(entries) {
  return '[1,2,{"progname":"ncdu","progver":"1.18"},\n[{"name":"/r"}' + entries + "]]\n";
}

function total(got) {
  return got.model.root ? ns.format.bytes(got.model.root.size, got.model.root.exact) : null;
}

test("sizes in every spelling give their exact value, or the file is refused", () => {
  const cases = [
    // [asize as written, the total with one more byte beside it, or null: refused]
    ["1e16", "10,000,000,000,000,001 bytes"],
    ["1E16", "10,000,000,000,000,001 bytes"],
    ["1.5e17", "150,000,000,000,000,001 bytes"],
    ["12345678901234567e2", "1,234,567,890,123,456,701 bytes"],
    ["18446744073709551614", "18,446,744,073,709,551,615 bytes"],
    ["1.8446744073709551614e19", "18,446,744,073,709,551,615 bytes"],
    ["9007199254740993", "9,007,199,254,740,994 bytes"],
    ["1e2", "101 bytes"],
    ["2.5e0", null],
    ["1e20", null],
    ["18446744073709551616", null],
    ["-1", null]
  ];
  for (const [spelt, expected] of cases) {
    const text = exported(',\n{"name":"a","asize":' + spelt + '},\n{"name":"b","asize":1}');
    const got = readAll(ns, utf8(text), 7);
    if (expected === null)
      assert.match(String(got.error), /the size of "a" is not a whole number/, spelt);
    else {
      assert.equal(got.error, null, spelt);
      assert.equal(total(got), expected, spelt);
    }
  }
});

test("an entry's length limit does not depend on where the chunks are cut", () => {
  const long = exported(',\n{"name":"' + "x".repeat(1100000) + '","asize":1}');
  const fits = exported(',\n{"name":"' + "x".repeat(1000000) + '","asize":1}');
  for (const chunk of [65536, 1 << 22]) {
    assert.match(
      String(readAll(ns, utf8(long), chunk).error),
      /an entry longer than/,
      "by " + chunk
    );
    assert.equal(readAll(ns, utf8(fits), chunk).error, null, "by " + chunk);
  }
});
