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

// An export nested `levels` folders deep, each folder "d" holding a file
// "f" of one byte and, every 1000 levels, a hard link of one inode.
function nested(levels) {
  const parts = ['[1,2,{"progname":"ncdu","progver":"1.18"},\n[{"name":"/r"}'];
  for (let i = 0; i < levels; i++) {
    parts.push(',\n[{"name":"d"},\n{"name":"f","asize":1}');
    if (i % 1000 === 0) parts.push(',\n{"name":"l","asize":10,"ino":7,"hlnkc":true,"nlink":100}');
  }
  return parts.join("") + "]".repeat(levels + 1) + "]\n";
}

// A reader or model that keeps each folder's path, or adds a file to every
// folder above it, takes minutes and gigabytes over this; a linear one, a
// second or two. Read in chunks with the picture brought up to date after
// each, as a growing file is.
test("an export nested 100,000 folders deep loads whole, read at once or as it grows", () => {
  const levels = 100000;
  const bytes = utf8(nested(levels));
  const deepest = "/r" + "/d".repeat(levels);
  for (const growing of [false, true]) {
    const model = ns.model.createModel();
    const reader = ns.sources.createReader(model.add);
    const chunk = 1 << 18;
    for (let i = 0; i < bytes.length; i += chunk) {
      reader.push(bytes.subarray(i, i + chunk));
      if (growing) {
        reader.finish(false);
        model.refresh();
        assert.equal(model.root.path, "/r");
      }
    }
    reader.finish(true);
    model.refresh();
    const root = model.root;
    assert.equal(root.size, levels + 10);
    assert.equal(root.fileCount, levels + levels / 1000);
    assert.equal(root.folderCount, levels);
    assert.deepEqual(model.markCounts(), { mismatch: 0, unfinished: 0, unreadable: 0 });
    const bottom = model.folders.get(deepest);
    assert.equal(bottom.path, deepest);
    assert.equal(bottom.files[0].path, deepest + "/f");
    assert.equal(ns.model.ancestry(bottom).length, levels + 1);
    assert.equal(model.folders.get("/r" + "/d".repeat(99001)).size, 1000 + 10);
  }
});

test("a cut-short export keeps its root, its open folders marked as unfinished", () => {
  const text = nested(3000);
  const cut = text.indexOf('[{"name":"d"}', text.length / 3);
  const got = readAll(ns, utf8(text.slice(0, cut)), 4096);
  assert.equal(got.error, null);
  const open = (text.slice(0, cut).match(/\[\{"name":"d"\}/g) || []).length;
  assert.equal(got.model.root.path, "/r");
  assert.equal(got.model.root.folderCount, open);
  assert.deepEqual(got.model.markCounts(), { mismatch: 0, unfinished: open, unreadable: 0 });
});

test("a hard-linked inode counts once in every folder that holds any of its links", () => {
  const link = (name, ino, extra = "") =>
    ',\n{"name":"' + name + '","asize":100,"ino":' + ino + ',"hlnkc":true' + extra + "}";
  const cases = [
    // [entries of /r, {folder: bytes}]
    [link("a", 1) + ',\n[{"name":"s"}' + link("b", 1) + "]", { "/r": 100, "/r/s": 100 }],
    [
      ',\n[{"name":"s"}' +
        link("a", 1) +
        link("b", 1) +
        "]" +
        ',\n[{"name":"t"}' +
        link("c", 1) +
        "]",
      { "/r": 100, "/r/s": 100, "/r/t": 100 }
    ],
    // More inodes below than in the folder above them.
    [
      link("a", 1) +
        ',\n[{"name":"s"}' +
        link("b", 1) +
        link("c", 2) +
        link("d", 3) +
        link("e", 3) +
        "]",
      { "/r": 300, "/r/s": 300 }
    ],
    // The same inode number on another device is another inode.
    [link("a", 1) + ',\n[{"name":"s","dev":9}' + link("b", 1) + "]", { "/r": 200, "/r/s": 100 }],
    [link("a", 1, ',"dev":9') + link("b", 1), { "/r": 200 }]
  ];
  for (const [entries, sizes] of cases) {
    const got = readAll(ns, utf8(exported(entries)), 9);
    assert.equal(got.error, null);
    const seen = {};
    got.model.folders.forEach((f) => (seen[f.path] = f.size));
    assert.deepEqual(seen, sizes, entries);
    assert.equal(got.model.markCounts().mismatch, 0, entries);
  }
});

test("every folder of an export is found by its path, whatever its name holds", () => {
  const folder = (name, inner = "") => ',\n[{"name":' + JSON.stringify(name) + "}" + inner + "]";
  const cases = [
    // [root, its entries, paths of folders]
    [
      "/r",
      folder("a", folder("b")) + folder("a\\b") + folder("e/", folder("x")),
      ["/r/a/b", "/r/a\\b", "/r/e/x"]
    ],
    ["/", folder("a", folder("b")), ["/a", "/a/b"]],
    ["C:\\", folder("x", folder("y")), ["C:\\x", "C:\\x\\y"]],
    ["C:", folder("x"), ["C:x"]],
    ["\\\\srv\\s", folder("x"), ["\\\\srv\\s\\x"]]
  ];
  for (const [root, entries, paths] of cases) {
    const text =
      '[1,2,{"progname":"ncdu"},\n[{"name":' + JSON.stringify(root) + "}" + entries + "]]\n";
    const got = readAll(ns, utf8(text), 5);
    assert.equal(got.error, null);
    for (const path of paths) assert.equal(got.model.folders.get(path).path, path, path);
    assert.equal(got.model.folders.get(root + "/nothing"), undefined);
  }
});
