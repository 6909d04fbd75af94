// Find: which names a text selects, and the tree of what matches.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { load, utf8, readAll } = require("./load.js");

const ns = load();

function recordsOf(files) {
  return (
    files
      .map(([path, size]) => {
        const cut = path.lastIndexOf("/");
        return JSON.stringify({ file: path, parent: path.slice(0, cut), totalSize: size });
      })
      .join("\n") + '\n{"status":"complete"}\n{"status":"complete"}\n'
  );
}

test("a find's folders keep the marks of the folders they stand for", () => {
  const text =
    '[1,2,{"progname":"ncdu"},\n[{"name":"/r"},\n' +
    '[{"name":"locked","read_error":true},{"name":"seen.txt","asize":4}],\n' +
    '[{"name":"fine"},{"name":"also.txt","asize":2}]]]\n';
  const { model, error } = readAll(ns, utf8(text));
  assert.equal(error, null);
  const result = ns.find.filter(ns.find.index(model.root), ns.find.compile(".txt"));
  for (const path of ["/r/locked", "/r/fine"]) {
    const folder = model.folders.get(path);
    const mirror = result.mirrorOf(folder);
    for (const key of ["recorded", "recordedExact", "mismatch", "unreadable"])
      assert.equal(mirror[key], folder[key], path + " " + key);
  }
  assert.equal(result.mirrorOf(model.folders.get("/r/locked")).unreadable, true);
  assert.equal(ns.find.empty(model.folders.get("/r/locked")).unreadable, true);
});

test("patterns select names, and the matches' sums follow the tree", () => {
  const { model } = readAll(
    ns,
    utf8(
      recordsOf([
        ["/r/Report.PDF", 10],
        ["/r/a/report-2.txt", 20],
        ["/r/a/b/disk.iso", 300],
        ["/r/a/b/notes.txt", 4],
        ["/r/c/photo.jpg", 5000],
        ["/r/c/photo.jpeg", 7]
      ])
    )
  );
  const index = ns.find.index(model.root);
  const cases = [
    // [text, files, bytes]
    ["report", 2, 30],
    ["*.iso *.jpg", 2, 5300],
    ["photo.jp?", 1, 5000],
    ['"o.j"', 2, 5007],
    ["*", 6, 5341],
    ["nothing", 0, 0]
  ];
  for (const [text, files, bytes] of cases) {
    const result = ns.find.filter(index, ns.find.compile(text));
    assert.deepEqual([result.files, result.bytes], [files, bytes], text);
  }
  const result = ns.find.filter(index, ns.find.compile("*.txt"));
  const a = result.mirrorOf(model.folders.get("/r/a"));
  assert.deepEqual([a.size, a.fileCount, a.folderCount], [24, 2, 1]);
  assert.deepEqual(
    a.items.map((i) => i.name),
    ["report-2.txt", "b"]
  );
  assert.equal(result.mirrorOf(model.folders.get("/r/c")), null);
  assert.equal(ns.find.compile("   "), null);
});
