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
