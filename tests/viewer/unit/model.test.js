// Records in, the tree out.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { load, utf8, readAll } = require("./load.js");

const ns = load();

function lines(records) {
  return utf8(records.map((r) => JSON.stringify(r)).join("\n") + "\n");
}

function tree(model) {
  const out = {};
  model.folders.forEach((f) => {
    out[f.path] = [f.size, f.fileCount, f.parent ? f.parent.path : null, f.mismatch];
  });
  return out;
}

test("folders are hung by the join rule, repeats count once, recorded totals are checked", () => {
  const got = readAll(
    ns,
    lines([
      { file: "D:\\top\\sub\\deep\\x.bin", parent: "D:\\top\\sub\\deep", totalSize: 10 },
      { file: "D:\\top\\a.txt", parent: "D:\\top", totalSize: 5 },
      { file: "D:\\top\\a.txt", parent: "D:\\top", totalSize: 7 }, // a repeat, with its later size
      { subfolder: "D:\\top\\sub\\deep", parent: "D:\\top\\sub", totalSize: 10 },
      { subfolder: "D:\\top\\other", parent: "D:\\top", totalSize: 3 }, // recorded, but holds nothing
      { status: "complete" },
      { status: "complete" }
    ])
  );
  assert.deepEqual(tree(got.model), {
    "D:\\top": [17, 2, null, false],
    "D:\\top\\sub": [10, 1, "D:\\top", false],
    "D:\\top\\sub\\deep": [10, 1, "D:\\top\\sub", false],
    "D:\\top\\other": [0, 0, "D:\\top", true]
  });
  assert.equal(got.model.counts.repeats, 1);
  assert.equal(got.model.counts.changed, 1);
});

test("a root typed with its trailing separator, and a bare drive", () => {
  for (const [root, file] of [
    ["C:\\", "C:\\x"],
    ["/", "/x"],
    ["D:", "D:x"],
    ["/srv/", "/srv/x"]
  ]) {
    const got = readAll(ns, lines([{ file: file, parent: root, totalSize: 1 }]));
    assert.equal(got.model.root.path, root);
    assert.equal(got.model.root.files[0].name, "x", root);
  }
});

test("a hard link counts once in every folder that holds any of its links", () => {
  const text =
    '[1,2,{},\n[{"name":"/r"},' +
    '[{"name":"a"},{"name":"one","asize":100,"ino":7,"hlnkc":true,"nlink":2},' +
    '{"name":"two","asize":100,"ino":7,"hlnkc":true,"nlink":2}],' +
    '[{"name":"b"},{"name":"three","asize":100,"ino":7,"hlnkc":true,"nlink":3}],' +
    '{"name":"plain","asize":1}]]';
  const { model, error } = readAll(ns, utf8(text), 5);
  assert.equal(error, null);
  const sizes = {};
  model.folders.forEach((f) => (sizes[f.path] = f.size));
  assert.deepEqual(sizes, { "/r": 101, "/r/a": 100, "/r/b": 100 });
});

test("a folder below the root lists the largest files and the extensions below it", () => {
  const got = readAll(
    ns,
    lines([
      { file: "/r/a/x.txt", parent: "/r/a", totalSize: 5 },
      { file: "/r/a/b/y.jpg", parent: "/r/a/b", totalSize: 9 },
      { subfolder: "/r/a/b", parent: "/r/a", totalSize: 9 },
      { subfolder: "/r/a", parent: "/r", totalSize: 14 },
      { file: "/r/z.txt", parent: "/r", totalSize: 100 },
      { status: "complete" },
      { status: "complete" }
    ])
  );
  const a = got.model.folders.get("/r/a");
  assert.deepEqual(
    ns.model.largestFiles(a, 5).map((f) => f.path),
    ["/r/a/b/y.jpg", "/r/a/x.txt"]
  );
  assert.deepEqual(
    ns.model.extensionTable(a).map((e) => [e.ext, e.files, e.bytes]),
    [
      ["jpg", 1, 9],
      ["txt", 1, 5]
    ]
  );
});
