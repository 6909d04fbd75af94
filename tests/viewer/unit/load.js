// Loads the page's pure scripts, as the page does (classic scripts, in the
// order index.html gives them, sharing one namespace object), and returns a
// fresh namespace for each call: ScanViewer as the page sees it. The scripts
// run in this realm, so that what they return compares with the tests' own
// values (deepStrictEqual looks at prototypes).
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const VIEWER = path.join(__dirname, "..", "..", "..", "viewer");

// The scripts that do not touch the page, in the page's order.
const PURE = [
  "format",
  "reading",
  "workerreading",
  "names",
  "views",
  "model",
  "ncdu",
  "sources",
  "pacing",
  "csv",
  "compare",
  "layout",
  "find"
];

function scriptOrder() {
  const html = fs.readFileSync(path.join(VIEWER, "index.html"), "utf8");
  return Array.from(html.matchAll(/<script src="([\w.]+)\.js"><\/script>/g), (m) => m[1]);
}

function load(names = PURE) {
  const order = scriptOrder();
  for (const name of names)
    if (!order.includes(name)) throw new Error(name + ".js is not loaded by index.html");
  const wanted = order.filter((name) => names.includes(name));
  const saved = globalThis.ScanViewer;
  delete globalThis.ScanViewer;
  try {
    for (const name of wanted) {
      const file = path.join(VIEWER, name + ".js");
      vm.runInThisContext(fs.readFileSync(file, "utf8"), { filename: file });
    }
    return globalThis.ScanViewer;
  } finally {
    if (saved === undefined) delete globalThis.ScanViewer;
    else globalThis.ScanViewer = saved;
  }
}

// Bytes of a text in UTF-8.
function utf8(text) {
  return new TextEncoder().encode(text);
}

// Reads bytes into a fresh model through the reader that chooses by the
// first bytes, `chunk` bytes at a time: {model, stats, error}.
function readAll(ns, bytes, chunk = bytes.length || 1) {
  const model = ns.model.createModel();
  const reader = ns.sources.createReader(model.add);
  let error = null;
  try {
    for (let i = 0; i < bytes.length; i += chunk) reader.push(bytes.subarray(i, i + chunk));
    reader.finish(true);
  } catch (e) {
    error = e.message;
  }
  model.refresh();
  return { model, stats: reader.stats, error };
}

// A ReadableStream that hands out these chunks one by one.
function streamOf(chunks) {
  let i = 0;
  return new ReadableStream({
    pull(controller) {
      if (i < chunks.length) controller.enqueue(chunks[i++]);
      else controller.close();
    }
  });
}

module.exports = { load, utf8, readAll, streamOf, PURE };
