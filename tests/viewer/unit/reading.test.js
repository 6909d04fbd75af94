// vorlith's records read from bytes.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { load, utf8 } = require("./load.js");

const ns = load();

test("each line to a record, or none when a field has the wrong type or range", () => {
  const cases = [
    ['{"file":"/r/a","parent":"/r","totalSize":5}', { kind: "file", size: 5 }],
    ['{"subfolder":"/r/s","parent":"/r","totalSize":0}', { kind: "folder", size: 0 }],
    ['{"status":"progress","progress":12.5}', { kind: "progress" }],
    ['{"status":"complete"}', { kind: "complete" }],
    ['{"file":"/r/a","parent":"/r","totalSize":-1}', null],
    ['{"file":"/r/a","parent":"/r","totalSize":1.5}', null],
    ['{"file":"/r/a","parent":"/r","totalSize":"5"}', null],
    ['{"file":"/r/a","parent":"/r","totalSize":18446744073709551616}', null],
    ['{"file":5,"parent":"/r","totalSize":5}', null],
    ['{"status":"progress","progress":"x"}', null],
    ["[1,2,3]", null],
    ["null", null],
    ['{"file":"/r/a"', null]
  ];
  for (const [line, expected] of cases) {
    const got = ns.reading.classify(line);
    if (expected === null) assert.equal(got, null, line);
    else for (const key in expected) assert.equal(got[key], expected[key], line + " " + key);
  }
  const max = ns.reading.classify('{"file":"/r/a","parent":"/r","totalSize":18446744073709551615}');
  assert.equal(max.exact, 18446744073709551615n);
});

test("lines across chunks, CRLF, blank lines and a last line without its line feed", () => {
  const text =
    '{"file":"/r/a","parent":"/r","totalSize":1}\r\n\r\n  \n' +
    'not json\n{"file":"/r/é","parent":"/r","totalSize":2}\n{"status":"complete"}\n{"status":"complete"}';
  const bytes = utf8(text);
  for (let chunk = 1; chunk <= bytes.length; chunk += 7) {
    const records = [];
    const reader = ns.reading.createReader((r) => records.push(r));
    for (let i = 0; i < bytes.length; i += chunk) reader.push(bytes.subarray(i, i + chunk));
    reader.finish(true);
    assert.deepEqual(
      records.map((r) => r.path || r.kind),
      ["/r/a", "/r/é", "complete", "complete"],
      "by " + chunk
    );
    assert.equal(reader.stats.unreadable, 1);
    assert.equal(reader.stats.unreadableSamples[0].line, 2);
    assert.equal(reader.stats.completeAtEnd, 2);
  }
});

test("records read from bytes give what JSON gives, at every chunking and in UTF-16", () => {
  // Runs of names in one folder beyond ASCII, with escapes, a repeat in the
  // middle of a run, an invalid UTF-8 byte, a lone surrogate and a NUL:
  // the tree is the same as when every line of the decoded text goes
  // through JSON.
  const line = (r) => JSON.stringify(r) + "\n";
  const f = (name, size, dir = "/r/s") =>
    line({ file: dir + "/" + name, parent: dir, totalSize: size });
  const text =
    f("a.txt", 1) +
    f("é.jpg", 2) +
    f("日本.JPG", 3) +
    f("😀.png", 4) +
    f("a.txt", 5) +
    f("back\\slash.tar.gz", 6) +
    f("lone\ud800.x", 7) +
    f("nul\u0000.x", 8) +
    f('q"uote', 9) +
    f("C.Jpg", 10, "C:\\w") +
    f("d.jpg", 11, "C:\\w") +
    line({ parent: "/r", subfolder: "/r/s", totalSize: 0 }) +
    line({ parent: "/r", subfolder: "/r/ü", totalSize: 0 });
  const encoded = utf8(text);
  const bad = utf8(f("bad\u0001.x", 12));
  bad[bad.indexOf(1)] = 0xff; // a byte that is no UTF-8
  const bytes = new Uint8Array(encoded.length + bad.length);
  bytes.set(encoded);
  bytes.set(bad, encoded.length);
  const decoded = new TextDecoder().decode(bytes);

  function snapshot(model) {
    model.refresh();
    const out = {};
    model.folders.forEach((d) => {
      out[d.path] = [d.name, d.size, d.files.map((x) => [x.path, x.name, x.size])];
    });
    return [out, model.extensions, model.counts];
  }
  const byJson = ns.model.createModel();
  for (const l of decoded.split("\n").slice(0, -1)) byJson.add(ns.reading.classify(l));
  const expected = snapshot(byJson);
  assert.equal(expected[0]["/r/s"][2].length, 9);
  assert.equal(expected[0]["/r/s"][2][1][1], "é.jpg");

  function read(input, chunk) {
    const model = ns.model.createModel();
    const reader = ns.reading.createReader(model.add);
    for (let i = 0; i < input.length; i += chunk) reader.push(input.subarray(i, i + chunk));
    reader.finish(true);
    assert.equal(reader.stats.unreadable, 0);
    return snapshot(model);
  }
  for (let chunk = 1; chunk <= 97; chunk += 3)
    assert.deepEqual(read(bytes, chunk), expected, "by " + chunk);
  const utf16 = new Uint8Array(2 + 2 * decoded.length);
  utf16.set([0xff, 0xfe]);
  for (let i = 0; i < decoded.length; i++) {
    utf16[2 + 2 * i] = decoded.charCodeAt(i) & 0xff;
    utf16[3 + 2 * i] = decoded.charCodeAt(i) >> 8;
  }
  assert.deepEqual(read(utf16, 4096), expected);
  assert.deepEqual(read(utf16, 5), expected);
});
