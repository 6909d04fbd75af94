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

test("a file read in stretches by workers side by side gives the tree, the counts and the line numbers of one reader", async () => {
  // Lines of every kind, and the edges a stretch can meet: a line longer
  // than a stretch, blank and CRLF lines, a bad line late in the file, a
  // mark's bytes at the start of a line, no line feed at the end.
  let text = "";
  for (let d = 0; d < 40; d++) {
    for (let k = 0; k < 6; k++)
      text += line({ file: `/r/d${d}/f${k}.x${k % 3}`, parent: `/r/d${d}`, totalSize: d + k });
    if (d === 5) text += line({ file: `/r/d5/${"n".repeat(900)}`, parent: "/r/d5", totalSize: 1 });
    // Longer than what a worker reads past its piece's end at first.
    if (d === 7)
      text += line({ file: `/r/d7/${"m".repeat(70000)}`, parent: "/r/d7", totalSize: 3 });
    if (d === 9)
      text +=
        "\r\n\n" +
        line({ file: "/r/d9/crlf", parent: "/r/d9", totalSize: 2 }).replace("\n", "\r\n");
    if (d === 20) text += line({ file: "/r/d3/f1.x1", parent: "/r/d3", totalSize: 99 }); // a repeat, late
    if (d === 33) text += "not a record\n\ufeff" + line({ status: "progress", progress: 40 });
    text += line({ parent: "/r", subfolder: `/r/d${d}`, totalSize: 0 });
  }
  text += line({ status: "complete" }) + line({ status: "complete" }).trim();
  const all = utf8(text);
  const model = ns.model.createModel();
  const here = ns.reading.createReader(model.add);
  here.push(all);
  here.finish(true);
  const expected = snapshot(model);
  // Two stretches that meet where the last line begins: one completion
  // record in each.
  const lastLine = all.length - line({ status: "complete" }).trim().length;
  const pick = (s) => [
    s.lines,
    s.records,
    s.unreadable,
    s.unreadableSamples,
    s.completeAtEnd,
    s.lastProgress,
    s.bytes
  ];
  // The last column: the size of the pieces the workers are handed, two
  // at a time, each one the next piece when it has read one (most pieces
  // then wait for their turn, read by a worker that reads on meanwhile).
  for (const [stretches, stretchBytes, headBytes, pieceBytes] of [
    [2, 1, 1000],
    [3, 500, 64],
    [5, 1, 3],
    [6, 3000, 1000],
    [2, 1, 2 * lastLine - all.length],
    [3, 1, 64, 700],
    [4, 1, 1000, 23],
    [2, 1, 3, 97]
  ]) {
    const got = ns.model.createModel();
    let made = 0;
    const reader = ns.workerReading.createReader(got.add, () => (made++, standInWorker()), {
      stretches,
      stretchBytes,
      pieceBytes
    });
    reader.push(all.slice(0, headBytes));
    const offsets = [];
    const read = await reader.readBlob(new Blob([all]), headBytes, (at) => offsets.push(at));
    reader.finish(true);
    await reader.settled();
    const cut = `${stretches} stretches of ${stretchBytes}, pieces of ${pieceBytes}`;
    assert.equal(
      made,
      Math.min(stretches, Math.floor((all.length - headBytes) / stretchBytes)),
      cut
    );
    assert.equal(read, all.length, cut);
    assert.equal(offsets[offsets.length - 1], all.length, cut);
    assert.deepEqual(snapshot(got), expected, cut);
    assert.deepEqual(pick(reader.stats), pick(here.stats), cut);
  }
});

test("a file in UTF-16 is read by one worker alone", async () => {
  const text = line({ file: "C:\\a\\b", parent: "C:\\a", totalSize: 5 }).repeat(50);
  const all = new Uint8Array(2 + 2 * text.length);
  all[0] = 0xff;
  all[1] = 0xfe;
  for (let i = 0; i < text.length; i++) all[2 + 2 * i] = text.charCodeAt(i);
  const got = ns.model.createModel();
  let made = 0;
  const reader = ns.workerReading.createReader(got.add, () => (made++, standInWorker()), {
    stretches: 4,
    stretchBytes: 1
  });
  reader.push(all.slice(0, 100));
  await reader.readBlob(new Blob([all]), 100, null);
  reader.finish(true);
  await reader.settled();
  assert.equal(made, 1);
  assert.deepEqual(
    [reader.stats.records, reader.stats.unreadable, reader.stats.encoding],
    [50, 0, "UTF-16LE with a byte-order mark"]
  );
  assert.equal(got.counts.repeats, 49);
});

test("folder paths numbered by their bytes in the worker give the tree that reading each line as JSON gives", async () => {
  // More folders and path bytes than the worker's first room for them,
  // each met again after thousands of others (its files and repeats in a
  // later answer); paths with escapes and beyond ASCII, parents that end
  // in a separator or are a bare drive, and paths that differ in an
  // escape or a letter's case only.
  let text = "";
  const dirs = [];
  for (let d = 0; d < 3000; d++) dirs.push(`C:\\top\\${d % 7 ? "dir" : "Dir"}-${d}-é`);
  dirs.push("C:\\top\\", "D:", "C:/top/dir-1-é", "C:\\top\\DIR-1-é");
  // Joined as vorlith joins, and once with a separator too many.
  const join = (dir, name) => dir + (ns.reading.joinAddsSeparator(dir) ? "\\" : "") + name;
  for (const dir of dirs) text += line({ file: join(dir, "a.txt"), parent: dir, totalSize: 1 });
  for (const dir of dirs) {
    text += line({ file: join(dir, "b.dat"), parent: dir, totalSize: 2 });
    text += line({ file: join(dir, "a.txt"), parent: dir, totalSize: 3 }); // a repeat, grown
    text += line({ file: dir + "\\c", parent: dir, totalSize: 4 });
    text += line({ parent: "C:\\top", subfolder: dir, totalSize: 5 });
  }
  const all = utf8(text);
  // What the general reading of each line as JSON makes of them.
  const model = ns.model.createModel();
  for (const each of text.trim().split("\n")) model.add(ns.reading.classify(each));
  const expected = snapshot(model);
  assert.equal(model.counts.repeats, dirs.length);
  const got = ns.model.createModel();
  const reader = ns.workerReading.createReader(got.add, standInWorker);
  for (let i = 0; i < all.length; i += 4096) {
    const wait = reader.push(all.slice(i, i + 4096));
    if (wait) await wait;
  }
  reader.finish(true);
  await reader.settled();
  assert.deepEqual(snapshot(got), expected);
  const names = (m) => {
    const out = [];
    m.folders.forEach((f) => out.push(f.files.map((x) => x.name)));
    return out;
  };
  assert.deepEqual(names(got), names(model));
  assert.equal(got.folders.get("D:").files.length, 3);
  assert.notEqual(got.folders.get("C:/top/dir-1-é"), got.folders.get("C:\\top\\dir-1-é"));
});
