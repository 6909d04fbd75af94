// Records read in a worker reach the model as the reader on the main
// thread hands them on; a worker that cannot start leaves the reading to
// the main thread. The worker is stood in for by the worker's own loop on
// this thread, its messages cloned (and transferred) as a real one's are.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { load, utf8 } = require("./load.js");

const ns = load();

function standInWorker() {
  const inside = {
    postMessage(answer, transfer) {
      const data = structuredClone(answer, { transfer });
      setImmediate(() => outside.onmessage && outside.onmessage({ data }));
    }
  };
  const outside = {
    terminated: false,
    postMessage(message, transfer) {
      const data = structuredClone(message, { transfer });
      setImmediate(() => !outside.terminated && inside.onmessage({ data }));
    },
    terminate() {
      outside.terminated = true;
    }
  };
  ns.workerReading.serve(inside);
  return outside;
}

function brokenWorker() {
  const worker = {
    postMessage() {},
    terminate() {}
  };
  setImmediate(() => worker.onerror({ message: "blocked" }));
  return worker;
}

const line = (r) => JSON.stringify(r) + "\n";
let text = "";
for (let d = 0; d < 300; d++) {
  for (let k = 0; k < 12; k++)
    text += line({
      file: `C:\\r\\d${d}\\f${k}é.x${k % 4}`,
      parent: `C:\\r\\d${d}`,
      totalSize: d * k
    });
  text += line({ file: `C:\\r\\d${d}\\f0é.x0`, parent: `C:\\r\\d${d}`, totalSize: 7 }); // a repeat
  text += line({ parent: "C:\\r", subfolder: `C:\\r\\d${d}`, totalSize: 0 });
}
text +=
  '{"file":"C:\\\\r\\\\big","parent":"C:\\\\r","totalSize":18446744073709551615}\n' +
  "not a record\n" +
  line({ status: "progress", progress: 50 }) +
  line({ status: "complete" }) +
  line({ status: "complete" }).trim();
const bytes = utf8(text);

function snapshot(model) {
  model.refresh();
  const out = [];
  model.folders.forEach((f) =>
    out.push([f.path, f.name, String(f.exact || f.size), f.files.map((x) => x.path + " " + x.size)])
  );
  return [out, model.extensions, model.counts];
}

async function readInChunks(makeWorker, chunk) {
  const model = ns.model.createModel();
  const reader = ns.workerReading.createReader(model.add, makeWorker);
  for (let i = 0; i < bytes.length; i += chunk) {
    const wait = reader.push(bytes.slice(i, i + chunk));
    if (wait) await wait;
  }
  reader.finish(true);
  await reader.settled();
  return { got: snapshot(model), stats: reader.stats };
}

test("records read in a worker, or where it cannot start, build the tree the reader here builds", async () => {
  const model = ns.model.createModel();
  const here = ns.reading.createReader(model.add);
  here.push(bytes);
  here.finish(true);
  const expected = snapshot(model);
  assert.equal(model.counts.repeats, 300);
  for (const makeWorker of [standInWorker, brokenWorker])
    for (const chunk of [97, 65536]) {
      const { got, stats } = await readInChunks(makeWorker, chunk);
      assert.deepEqual(got, expected, makeWorker.name + " by " + chunk);
      assert.deepEqual(
        [stats.records, stats.unreadable, stats.completeAtEnd, stats.lastProgress, stats.bytes],
        [here.stats.records, 1, 2, 50, bytes.length]
      );
    }
});

test("a reader closed while the worker reads hands nothing more on and waits for nothing", async () => {
  let records = 0;
  const add = Object.assign(() => records++, {
    entries: { file: () => records++, fileBytes: () => records++, folder: () => records++ }
  });
  let worker;
  const reader = ns.workerReading.createReader(add, () => (worker = standInWorker()));
  reader.push(bytes.slice());
  reader.close();
  assert.equal(worker.terminated, true);
  await reader.settled();
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(records, 0);
});

test("a file the worker reads itself, after its first bytes came from here, gives the same tree", async () => {
  const model = ns.model.createModel();
  const here = ns.reading.createReader(model.add);
  here.push(bytes);
  here.finish(true);
  const expected = snapshot(model);
  for (const makeWorker of [standInWorker, brokenWorker]) {
    const got = ns.model.createModel();
    const reader = ns.workerReading.createReader(got.add, makeWorker);
    const file = new Blob([bytes]);
    reader.push(bytes.slice(0, 1000));
    const offsets = [];
    let read = await reader.readBlob(file, 1000, (at) => offsets.push(at));
    if (read === false) {
      reader.push(bytes.slice(1000));
      read = bytes.length;
    }
    reader.finish(true);
    await reader.settled();
    assert.equal(read, bytes.length, makeWorker.name);
    assert.deepEqual(snapshot(got), expected, makeWorker.name);
    if (makeWorker === standInWorker) assert.equal(offsets[offsets.length - 1], bytes.length);
  }
});
