// The one place that chooses a reader by the first bytes, and the pump that
// every source's chunks go through.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const zlib = require("node:zlib");
const { load, utf8, readAll, streamOf } = require("./load.js");

const ns = load();

const RECORDS =
  '{"file":"/r/a.txt","parent":"/r","totalSize":5}\n' +
  '{"subfolder":"/r/s","parent":"/r","totalSize":0}\n' +
  '{"status":"complete"}\n{"status":"complete"}\n';
const EXPORT =
  '[1,2,{"progname":"ncdu","progver":"1.18"},\n' +
  '[{"name":"/r"},\n{"name":"a.txt","asize":5},\n[{"name":"s"}]]]\n';

function folders(model) {
  const out = {};
  model.folders.forEach((f) => (out[f.path] = [f.size, f.fileCount]));
  return out;
}

test("the first bytes choose the reader, whatever the chunking", () => {
  const cases = [
    // [text, format, unreadable lines]
    [RECORDS, "vorlith", 0],
    [EXPORT, "ncdu", 0],
    ["\ufeff" + EXPORT, "ncdu", 0],
    ["  \n" + EXPORT, "ncdu", 0],
    // A whole export on one line.
    ['[1,0,{},[{"name":"/r"},{"name":"a.txt","asize":5},[{"name":"s"}]]]', "ncdu", 0],
    // Record files whose first line is no record but begins with "[".
    ["[1,2,3]\n" + RECORDS, "vorlith", 1],
    ["[]\n" + RECORDS, "vorlith", 1],
    ['[1,2,{"a":1}]\n' + RECORDS, "vorlith", 1],
    ["[not json\n" + RECORDS, "vorlith", 1],
    ["[1\n" + RECORDS, "vorlith", 1]
  ];
  for (const [text, format, unreadable] of cases) {
    for (const chunk of [1, 3, 64, 100000]) {
      const got = readAll(ns, utf8(text), chunk);
      const what = JSON.stringify(text.slice(0, 20)) + " by " + chunk;
      assert.equal(got.error, null, what);
      assert.equal(got.stats.format || "vorlith", format, what);
      assert.equal(got.stats.unreadable, unreadable, what);
      assert.equal(got.stats.completeAtEnd, 2, what);
      assert.deepEqual(folders(got.model), { "/r": [5, 1], "/r/s": [0, 0] }, what);
    }
  }
});

test("a UTF-16 record file with its byte-order mark is read as records", () => {
  const text = "\ufeff" + RECORDS;
  const bytes = new Uint8Array(text.length * 2);
  for (let i = 0; i < text.length; i++) {
    bytes[2 * i] = text.charCodeAt(i) & 255;
    bytes[2 * i + 1] = text.charCodeAt(i) >> 8;
  }
  const got = readAll(ns, bytes, 5);
  assert.equal(got.error, null);
  assert.equal(got.stats.encoding, "UTF-16LE with a byte-order mark");
  assert.deepEqual(folders(got.model), { "/r": [5, 1], "/r/s": [0, 0] });
});

async function pumped(chunks, options) {
  const model = ns.model.createModel();
  const reader = ns.sources.createReader(model.add);
  const progress = [];
  const read = await ns.sources.pump(
    streamOf(chunks),
    reader,
    (n) => progress.push(n),
    null,
    options
  );
  reader.finish(true);
  model.refresh();
  return { model, reader, read, progress };
}

function pieces(bytes, size) {
  const out = [];
  for (let i = 0; i < bytes.length; i += size) out.push(bytes.subarray(i, i + size));
  return out;
}

test("a gzip stream is decompressed and its contents chosen for", async () => {
  for (const text of [RECORDS, EXPORT]) {
    const gz = new Uint8Array(zlib.gzipSync(text));
    for (const size of [1, 7, gz.length]) {
      const got = await pumped(pieces(gz, size));
      assert.equal(got.read, gz.length);
      assert.deepEqual(folders(got.model), { "/r": [5, 1], "/r/s": [0, 0] });
      assert.equal(got.progress[got.progress.length - 1], gz.length, "progress in bytes read");
    }
  }
  // Gzip within gzip is opened too.
  const twice = new Uint8Array(zlib.gzipSync(zlib.gzipSync(RECORDS)));
  assert.deepEqual(folders((await pumped([twice])).model), { "/r": [5, 1], "/r/s": [0, 0] });
});

test("damaged or cut-short gzip data fails the read with the reason", async () => {
  const gz = new Uint8Array(zlib.gzipSync(RECORDS.repeat(50)));
  const damaged = gz.slice();
  damaged.fill(0x55, 20, 40);
  for (const bytes of [gz.subarray(0, gz.length >> 1), damaged])
    await assert.rejects(pumped(pieces(bytes, 16)), /gzip/);
});

test("a stopped pump cancels its source and reaches the reader no more", async () => {
  const stop = new AbortController();
  let cancelled = false;
  let pulls = 0;
  const stream = new ReadableStream({
    pull(controller) {
      pulls++;
      if (pulls === 1) controller.enqueue(utf8(RECORDS.slice(0, 60)));
      else return new Promise(() => {}); // never more
    },
    cancel() {
      cancelled = true;
    }
  });
  const records = [];
  const reader = ns.sources.createReader((r) => records.push(r));
  const done = ns.sources.pump(stream, reader, null, stop.signal);
  await new Promise((r) => setTimeout(r, 20));
  stop.abort();
  assert.equal(await done, null);
  assert.ok(cancelled);
});

test("a growing file's tail is never taken for gzip", () => {
  const reader = ns.sources.createReader(() => {});
  assert.throws(() => {
    reader.push(new Uint8Array(zlib.gzipSync(RECORDS)));
    reader.finish(true);
  }, /gzip-compressed/);
});
