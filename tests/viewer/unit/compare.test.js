// A tree matched against an earlier scan of it.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { load, utf8, readAll } = require("./load.js");

const ns = load();

function modelOf(files) {
  const text =
    files
      .map(([path, size]) => {
        const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
        return JSON.stringify({ file: path, parent: path.slice(0, cut), totalSize: size });
      })
      .join("\n") + '\n{"status":"complete"}\n{"status":"complete"}\n';
  return readAll(ns, utf8(text)).model;
}

test("Windows names match without regard to case, POSIX names exactly", () => {
  const cases = [
    // [earlier, now, counts of files {grew, shrank, added, gone, unchanged}]
    [
      [
        ["C:\\r\\Photos\\a.jpg", 5],
        ["C:\\r\\b.txt", 1]
      ],
      [
        ["C:\\r\\photos\\A.JPG", 9],
        ["C:\\r\\B.TXT", 1]
      ],
      { grew: 1, shrank: 0, added: 0, gone: 0, unchanged: 1 }
    ],
    [
      [
        ["/r/Photos/a.jpg", 5],
        ["/r/b.txt", 1]
      ],
      [
        ["/r/photos/a.jpg", 5],
        ["/r/b.txt", 0]
      ],
      { grew: 0, shrank: 1, added: 1, gone: 1, unchanged: 0 }
    ]
  ];
  for (const [before, now, counts] of cases) {
    const current = modelOf(now);
    const result = ns.compare.compare(current, modelOf(before));
    assert.deepEqual(result.counts, counts, now[0][0]);
  }
});

test("a gone folder is one entry, and what grew most is the deepest folder that holds the growth", () => {
  const current = modelOf([
    ["/r/keep/x", 10],
    ["/r/keep/deep/y", 500],
    ["/r/new/z", 3]
  ]);
  const earlier = modelOf([
    ["/r/keep/x", 10],
    ["/r/keep/deep/y", 100],
    ["/r/old/p", 7],
    ["/r/old/q", 8]
  ]);
  const result = ns.compare.compare(current, earlier);
  assert.deepEqual(
    result.gone.map((g) => [g.path, g.size, g.files, g.parent.path]),
    [["/r/old", 15, 2, "/r"]]
  );
  assert.deepEqual(result.total, { size: 388, exact: null });
  assert.deepEqual(
    ns.compare.grewMost(current.root, 5).map((f) => [f.path, ns.compare.growth(f)]),
    [
      ["/r/keep/deep", 400],
      ["/r/new", 3]
    ]
  );
  assert.deepEqual(
    ns.compare.largestNew(current.root, 5).map((f) => f.path),
    ["/r/new/z"]
  );
});
