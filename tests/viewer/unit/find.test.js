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
  // Its folders take the colour of .txt, though the scan's /r/a and
  // /r/a/b hold more bytes of .iso.
  assert.equal(model.folders.get("/r/a/b").ext, "iso");
  assert.deepEqual(
    ["/r/a", "/r/a/b"].map((p) => result.mirrorOf(model.folders.get(p)).ext),
    ["txt", "txt"]
  );
  assert.equal(ns.find.compile("   "), null);
});

// A scan of more names than one text of the name store holds, the first
// text with a name beyond ASCII (searched without lower-casing), names that
// end as a pattern does in every case, names shorter than the pattern and
// one rare name far from any other match. Among them are names whose
// extension and ending may disagree: a dot first or last, two dots, and
// letters beyond ASCII that match an ASCII one without case (the Kelvin
// sign K, the long s) or do not (dotted capital I); and names that hold a
// text twice, or part of it where the rest does not follow.
const EDGES = [
  ".jpg",
  ".JPG",
  "A.JPG",
  "x.tar.jpg",
  "x.jpg.",
  "jpg",
  ".jpgs",
  "a..jpg",
  "abcd",
  "\u212A.jpg",
  "a.\u212Aml",
  ".\u212Aml",
  "a.\u017Fvg",
  "a.SVG",
  ".svg",
  "a.\u0130so",
  "a.iso.",
  ".zip",
  "PHph.photo",
  "hello",
  "jpg.jpg"
];
function bigScan() {
  const words = ["photo", "Backup1", "notes", "PH", "x", "a.JPG", "é", "disk", ".jpg", "g"];
  // The texts after the first hold only ASCII names, which are searched
  // lower-cased.
  const ascii = words.map((w) => (w === "é" ? "e" : w));
  const asciiEdges = EDGES.filter((e) => /^[\x00-\x7f]*$/.test(e));
  const exts = [".jpg", ".JPG", ".iso", ".zip", ".txt", "", ".jpg.txt", ".Zip"];
  const lines = [];
  let n = 0;
  for (let d = 0; d < 300; d++) {
    const folder = "/r/d" + (d % 7) + "/e" + d;
    for (let k = 0; k < 240; k++, n++) {
      const name =
        n === 5
          ? "naïve.jpg"
          : n === 68001
            ? "needle"
            : n < ns.names.CHUNK && n % 1000 === 7
              ? EDGES[Math.floor(n / 1000) % EDGES.length]
              : n >= ns.names.CHUNK && n % 100 === 7
                ? asciiEdges[Math.floor(n / 100) % asciiEdges.length]
                : (n < ns.names.CHUNK ? words : ascii)[n % words.length] + (n % 13) + exts[n % 8];
      // Many equal sizes, so that names order the ties.
      lines.push(JSON.stringify({ file: folder + "/" + name, parent: folder, totalSize: n % 37 }));
    }
  }
  lines.push('{"status":"complete"}', '{"status":"complete"}');
  return readAll(ns, utf8(lines.join("\n") + "\n")).model;
}

test("a find gives the same matches, sums and order as testing every name, across the name store's texts", () => {
  const model = bigScan();
  assert.ok(model.root.fileCount > ns.names.CHUNK);
  const index = ns.find.index(model.root);
  const c = model.columns;
  let spare = null;
  let previous = null;
  // Patterns of extensions are answered from the model's column of them.
  assert.ok(ns.find.compile("*.kml *.JPG").extensions);
  for (const text of [
    "ph",
    "*.jpg",
    "*.JPG *.txt",
    "*.zip *.iso",
    "*.svg",
    "*.kml *.JPG",
    "*.iso",
    "*g",
    "backup?.*",
    "ph*o*",
    "*o?j*",
    "?h*",
    "p",
    "needle",
    ".jpg",
    "o.j",
    ".zi",
    "é",
    "*",
    "*.jpg*"
  ]) {
    const matcher = ns.find.compile(text);
    const result = ns.find.filter(index, matcher, spare);
    if (previous) assert.throws(() => previous.mirrorOf(model.root));
    const hit = new Uint8Array(c.files);
    for (let k = 0; k < c.files; k++) hit[k] = matcher.test(model.names.get(k)) ? 1 : 0;
    const extensions = new Set();
    for (let k = 0; k < c.files; k++) if (hit[k]) extensions.add(model.extensionText(c.fileExt[k]));
    // Every folder's sums, and its items as the scan's folder orders them.
    model.folders.forEach((folder) => {
      let files = 0;
      let bytes = 0;
      let folders = 0;
      ns.model.eachFolder(model, folder.id, (f) => {
        let own = 0;
        for (let k = c.firstFile[f]; k >= 0; k = c.nextFile[k])
          if (hit[k]) {
            own++;
            bytes += c.fileSize[k];
          }
        files += own;
        if (f !== folder.id && own) folders++;
      });
      const mirror = result.mirrorOf(folder);
      if (!files) return assert.equal(mirror, null, text + " " + folder.path);
      // Folders by their matches' sizes, files as the scan's folder has them.
      const expected = folder.folders
        .map((f) => result.mirrorOf(f))
        .filter((f) => f)
        .concat(folder.files.filter((file) => hit[file.id]))
        .sort((a, b) => b.size - a.size || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
        .map((item) => item.path);
      assert.deepEqual([mirror.fileCount, mirror.size], [files, bytes], text + " " + folder.path);
      assert.ok(mirror.folderCount >= folders, text + " " + folder.path);
      assert.deepEqual(
        mirror.items.map((item) => item.path),
        expected,
        text + " " + folder.path
      );
      assert.deepEqual(
        mirror.files.map((file) => file.id),
        folder.files.filter((file) => hit[file.id]).map((file) => file.id)
      );
      // Its colour: for a find of extensions, one that its matches have
      // (the one when they share one); else the scan folder's own.
      if (matcher.extensions) {
        assert.ok(extensions.has(mirror.ext), text + " " + folder.path + " " + mirror.ext);
        if (extensions.size === 1) assert.equal(mirror.ext, [...extensions][0], text);
      } else assert.equal(mirror.ext, folder.ext, text + " " + folder.path);
      // The side lists: the largest matching files below it (which of
      // equal sizes at the end of the list is not said), and its matches by
      // extension.
      const below = [];
      ns.model.eachFolder(model, folder.id, (f) => {
        for (let k = c.firstFile[f]; k >= 0; k = c.nextFile[k]) if (hit[k]) below.push(k);
      });
      const largest = ns.model.largestFiles(mirror, 20);
      assert.deepEqual(
        largest.map((file) => file.size),
        below
          .map((k) => c.fileSize[k])
          .sort((a, b) => b - a)
          .slice(0, 20),
        text + " " + folder.path
      );
      assert.equal(new Set(largest.map((file) => file.id)).size, largest.length);
      largest.forEach((file, i) => {
        assert.ok(below.includes(file.id), text + " " + file.path);
        const next = largest[i + 1];
        assert.ok(!next || next.size < file.size || next.path > file.path, file.path);
      });
      const byExt = new Map();
      for (const k of below) {
        const row = byExt.get(c.fileExt[k]) || { files: 0, bytes: 0 };
        row.files++;
        row.bytes += c.fileSize[k];
        byExt.set(c.fileExt[k], row);
      }
      const rows = Array.from(byExt, ([x, row]) => ({ ext: model.extensionText(x), ...row }));
      assert.deepEqual(
        ns.model.extensionTable(mirror),
        rows.sort(ns.views.byBytes),
        text + " " + folder.path
      );
    });
    assert.equal(
      result.files,
      hit.reduce((a, b) => a + b),
      text
    );
    spare = result.giveBack();
    previous = result;
  }
});
