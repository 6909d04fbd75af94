// The tree in columns: figures kept up to date as records arrive, repeats
// caught across runs, the name store and the columns past their first
// growth, and the record pattern giving what JSON gives.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { load, utf8 } = require("./load.js");

const ns = load();

function line(record) {
  return JSON.stringify(record) + "\n";
}

function file(path, parent, size) {
  return line({ file: path, parent: parent, totalSize: size });
}

function folder(path, parent, size) {
  return line({ parent: parent, subfolder: path, totalSize: size });
}

// A model and a reader into it; push(text) reads more.
function reading() {
  const model = ns.model.createModel();
  const reader = ns.reading.createReader(model.add);
  return {
    model,
    reader,
    push(text) {
      reader.push(utf8(text));
      reader.finish(false);
      model.refresh();
    }
  };
}

function figures(model, path) {
  const f = model.folders.get(path);
  return [f.size, f.fileCount, f.folderCount];
}

test("a folder's figures are right at every point while records arrive", () => {
  const r = reading();
  r.push(file("/r/a/x.jpg", "/r/a", 10) + file("/r/a/b/y.jpg", "/r/a/b", 5));
  // /r/a/b has no record yet: it hangs below /r/a by its path.
  assert.equal(r.model.root.path, "/r/a");
  assert.deepEqual(figures(r.model, "/r/a"), [15, 2, 1]);
  r.push(file("/r/a/b/z.txt", "/r/a/b", 100) + folder("/r/a/b", "/r/a", 105));
  assert.deepEqual(figures(r.model, "/r/a"), [115, 3, 1]);
  assert.deepEqual(figures(r.model, "/r/a/b"), [105, 2, 0]);
  assert.equal(r.model.folders.get("/r/a/b").mismatch, false);
  assert.deepEqual(
    r.model.extensions.map((e) => [e.ext, e.files, e.bytes]),
    [
      ["txt", 1, 100],
      ["jpg", 2, 15]
    ]
  );
  // The root moves up when its own record comes; the figures go with it.
  r.push(file("/r/top.bin", "/r", 1000) + folder("/r/a", "/r", 115));
  assert.equal(r.model.root.path, "/r");
  assert.deepEqual(figures(r.model, "/r"), [1115, 4, 2]);
  assert.deepEqual(
    ns.model.largestFiles(r.model.root, 2).map((f) => f.path),
    ["/r/top.bin", "/r/a/b/z.txt"]
  );
  assert.deepEqual(
    ns.model.itemsOf(r.model.root).map((i) => i.name),
    ["top.bin", "a"]
  );
});

test("a file sent again, in a later run or right after, counts once with its last size", () => {
  const first = file("/r/s/a.log", "/r/s", 5) + file("/r/s/b.log", "/r/s", 7);
  const cases = [
    // [text, size of a.log in the end, repeats, changed]
    [first + first, 5, 2, 0],
    [first + file("/r/t/c", "/r/t", 1) + file("/r/s/b.log", "/r/s", 9), 5, 1, 1],
    [first + file("/r/s/a.log", "/r/s", 50), 50, 1, 1]
  ];
  for (const [text, aSize, repeats, changed] of cases) {
    const r = reading();
    r.push(text + folder("/r/s", "/r", 0));
    const s = r.model.folders.get("/r/s");
    assert.deepEqual(
      s.files.map((f) => f.name),
      ["a.log", "b.log"],
      text
    );
    assert.equal(s.files[0].size, aSize, text);
    const bytes = s.files.reduce((sum, f) => sum + f.size, 0);
    assert.equal(s.size, bytes, text);
    assert.equal(s.fileCount, 2, text);
    assert.equal(r.model.extensions.find((e) => e.ext === "log").bytes, bytes, text);
    assert.deepEqual([r.model.counts.repeats, r.model.counts.changed], [repeats, changed], text);
    assert.equal(
      ns.model.largestFiles(r.model.root, 1)[0].size,
      Math.max(...s.files.map((f) => f.size))
    );
  }
});

test("the name store and the columns past their first growth", () => {
  const store = ns.names.createNameStore();
  const n = ns.names.CHUNK + 10;
  for (let i = 0; i < n; i++) store.add("n" + i + (i === 7 ? "\u0000x" : ""));
  assert.equal(store.count, n);
  for (const i of [0, 6, ns.names.CHUNK - 1, ns.names.CHUNK, n - 1])
    assert.equal(store.get(i), "n" + i);
  assert.equal(store.get(7), "n7\u0000x");
  // A find sees every name, on both sides of the chunk's edge.
  const texts = [];
  store.eachText((text, starts, first) => texts.push([first, starts.length - 1]));
  assert.deepEqual(texts, [
    [0, ns.names.CHUNK],
    [ns.names.CHUNK, 10]
  ]);

  // 70,000 files in 2,000 folders: past the first length of every column.
  let text = "";
  for (let d = 0; d < 2000; d++) {
    for (let k = 0; k < 35; k++) text += file(`/r/d${d}/f${k}.x${k % 3}`, `/r/d${d}`, d + k);
    text += folder(`/r/d${d}`, "/r", 0);
  }
  const model = ns.model.createModel();
  const reader = ns.reading.createReader(model.add);
  const bytes = utf8(text);
  for (let i = 0; i < bytes.length; i += 65536) reader.push(bytes.subarray(i, i + 65536));
  reader.finish(true);
  model.refresh();
  assert.equal(model.root.fileCount, 70000);
  assert.equal(model.root.folderCount, 2000);
  assert.equal(model.folders.get("/r/d1999").files[34].path, "/r/d1999/f34.x1");
  assert.equal(model.folders.get("/r/d1999").size, 35 * 1999 + (34 * 35) / 2);
  const found = ns.find.filter(ns.find.index(model.root), ns.find.compile("f34.x1"));
  assert.equal(found.files, 2000);
  assert.equal(found.mirrorOf(model.folders.get("/r/d1999")).files[0].path, "/r/d1999/f34.x1");

  // Compacted to what they hold, the columns grow again for more records.
  model.compact();
  assert.equal(model.columns.fileSize.length, 70000);
  reader.push(utf8(file("/r/d5/late.x0", "/r/d5", 1000) + folder("/r/new", "/r", 0)));
  reader.finish(true);
  model.refresh();
  assert.deepEqual(
    [model.root.fileCount, model.root.folderCount, model.folders.get("/r/d5").size],
    [70001, 2001, 35 * 5 + (34 * 35) / 2 + 1000]
  );
  assert.equal(model.folders.get("/r/d5").files[35].path, "/r/d5/late.x0");
});

test("full chunks of names waiting as bytes give the names and texts of decoded ones", () => {
  // Names from bytes, ASCII and beyond (a 4-byte character is two code
  // units of the text), asked for one by one, past the number that
  // decodes a chunk whole, and decoded while idle; or added in runs, a
  // NUL after each name, that cross the edges of chunks.
  const { CHUNK } = ns.names;
  const nameOf = (wide, i) => (wide ? "\u{1F600}é-" : "Name-") + i + ".X";
  for (const wide of [false, true])
    for (const way of ["one by one", "many", "idle", "in runs"]) {
      const store = ns.names.createNameStore();
      const n = 2 * CHUNK + 5;
      for (let i = 0; i < n && way !== "in runs"; i++) {
        const b = utf8(nameOf(wide, i));
        store.addBytes(b, 0, b.length, !wide);
      }
      for (let i = 0; i < n && way === "in runs";) {
        const count = Math.min(n - i, 777);
        const joined = utf8(
          Array.from({ length: count }, (_, j) => nameOf(wide, i + j) + "\0").join("")
        );
        const ends = [];
        joined.forEach((b, at) => b === 0 && ends.push(at));
        store.addRun(joined, 0, ends, 0, 1, count, !wide);
        i += count;
      }
      const ids = way === "many" ? Array.from({ length: 600 }, (_, j) => j * 100) : [0, CHUNK - 1];
      ids.push(CHUNK, n - 1);
      for (const i of ids) assert.equal(store.get(i), nameOf(wide, i), `${way} ${i}`);
      if (way === "idle") {
        assert.equal(store.decodeSome(0), false);
        assert.equal(store.decodeSome(Infinity), true);
      }
      const seen = [];
      store.eachText((text, starts, first, lower, marks) => {
        for (const i of [0, starts.length - 2]) {
          const name = text.slice(starts[i], starts[i + 1] - 1);
          seen.push([first + i, name]);
          if (wide) assert.equal(lower, null);
          else {
            assert.equal(lower.slice(starts[i], starts[i + 1] - 1), name.toLowerCase());
            const { MARKED } = ns.names;
            let mark = 0;
            for (const c of name.toLowerCase())
              if (MARKED.includes(c)) mark |= 1 << MARKED.indexOf(c);
            assert.equal(marks[i], mark);
          }
        }
      });
      const ends = [0, CHUNK - 1, CHUNK, 2 * CHUNK - 1, 2 * CHUNK, n - 1];
      assert.deepEqual(
        seen,
        ends.map((i) => [i, nameOf(wide, i)]),
        `${way}, ${wide ? "beyond ASCII" : "ASCII"}`
      );
      for (const i of ids) assert.equal(store.get(i), nameOf(wide, i));
    }
});

test("lines the record pattern reads give what JSON gives", () => {
  // Paths with escapes, joins the pattern does not take apart, and sizes
  // of every length: the model is the same when every line goes through
  // JSON (one record object each, as the reader hands on without a model).
  const text =
    file("C:\\r\\a.txt", "C:\\r", 1) +
    file('C:\\r\\q"uote', "C:\\r", 2) +
    file("C:\\r\\é\\n", "C:\\r", 3) +
    file("C:\\r\\\\x", "C:\\r", 4) +
    file("C:\\r\\back\\slash", "C:\\r", 5) +
    file("D:y", "D:", 6) +
    file("/h/a\\b", "/h", 7) +
    file("/h//two", "/h", 8) +
    file("/a", "/", 9) +
    file("\\\\?\\C:\\x\\e", "\\\\?\\C:\\x\\\\", 10) +
    file("C:\\r\\big", "C:\\r", 9007199254740993) +
    '{"file":"C:\\\\r\\\\max","parent":"C:\\\\r","totalSize":18446744073709551615}\n' +
    '{"file":"C:\\\\r\\\\bad","parent":"C:\\\\r","totalSize":01}\n' +
    '{"file":"C:\\\\r\\\\odd\\","parent":"C:\\\\r","totalSize":1}\n' +
    '{"file":"C:\\\\r\\\\tab\t","parent":"C:\\\\r","totalSize":1}\n' +
    folder("C:\\r", "C:\\", 0);
  function snapshot(model) {
    model.refresh();
    const out = {};
    model.folders.forEach((f) => {
      out[f.path] = [
        f.name,
        f.size,
        String(f.exact),
        f.files.map((x) => [x.path, x.name, String(x.exact)])
      ];
    });
    return out;
  }
  const model = ns.model.createModel();
  const reader = ns.reading.createReader(model.add);
  reader.push(utf8(text));
  reader.finish(true);
  const byJson = ns.model.createModel();
  let unreadable = 0;
  for (const l of text.split("\n").slice(0, -1)) {
    const record = ns.reading.classify(l);
    if (record) byJson.add(record);
    else unreadable++;
  }
  const fast = snapshot(model);
  assert.deepEqual(fast, snapshot(byJson));
  assert.equal(reader.stats.unreadable, unreadable);
  assert.equal(unreadable, 3);
  assert.deepEqual(
    fast["C:\\r"][3].map((x) => x[1]),
    ["a.txt", 'q"uote', "é\\n", "\\x", "back\\slash", "big", "max"]
  );
});
