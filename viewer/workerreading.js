// A record file read in a worker, off the page's main thread. The page hands
// the worker each chunk of bytes as it comes (transferred, not copied); the
// worker reads it with the record reader (reading.js) and answers with the
// records it held, packed into typed arrays (a file's name as its UTF-8
// bytes, a path as one string per run of records that share it); the page
// hands them on to the model in file order, as the reader would have on
// the main thread. While the worker is more than a few megabytes behind,
// push() gives a promise to wait for before the next chunk.
//
// The worker runs this file and reading.js: served by spacemap, as scripts
// of the page's own origin (its Content-Security-Policy allows no other);
// opened from disk, from the two scripts' own text in a blob. A worker that
// cannot start leaves the reading to the main thread, from the first byte.
// Nothing here touches the page.
(function workerReadingScript(ns) {
  "use strict";

  var JOINS = ["\\", "/", "", null];
  var FILE_BYTES = 1; // parent, name from, name to, size, join, ascii
  var FILE = 2; // parent, name, size, join, extra ({exact, path}) or -1
  var FOLDER = 3; // path, parent, size, extra ({exact, unreadable}) or -1
  var RECORD = 4; // a record object
  var HIGH_WATER = 16 << 20; // bytes the worker may be behind before push waits
  var LOW_WATER = 4 << 20; // and how far it catches up before it goes on

  // The worker's side: the records a reader hands on, packed until taken
  // as one message.
  function createPacker() {
    var ops = new Float64Array(8192);
    var n = 0;
    var names = new Uint8Array(1 << 16);
    var used = 0;
    var strings = [];
    var records = [];
    var lastParent = null;
    var lastParentIndex = -1;

    function room(k) {
      if (n + k <= ops.length) return;
      var next = new Float64Array(2 * ops.length);
      next.set(ops);
      ops = next;
    }
    function parentIndex(parent) {
      if (parent !== lastParent) {
        lastParent = parent;
        lastParentIndex = strings.push(parent) - 1;
      }
      return lastParentIndex;
    }
    function extra(value) {
      return value === null ? -1 : records.push(value) - 1;
    }

    var sink = function (record) {
      room(2);
      ops[n++] = RECORD;
      ops[n++] = records.push(record) - 1;
    };
    sink.entries = {
      fileBytes: function (parent, bytes, from, to, size, join, ascii) {
        var length = to - from;
        if (used + length > names.length) {
          var next = new Uint8Array(Math.max(2 * names.length, used + length));
          next.set(names.subarray(0, used));
          names = next;
        }
        for (var i = 0; i < length; i++) names[used + i] = bytes[from + i];
        room(7);
        ops[n++] = FILE_BYTES;
        ops[n++] = parentIndex(parent);
        ops[n++] = used;
        ops[n++] = used + length;
        ops[n++] = size;
        ops[n++] = JOINS.indexOf(join);
        ops[n++] = ascii ? 1 : 0;
        used += length;
      },
      file: function (parent, name, size, exact, join, path) {
        room(6);
        ops[n++] = FILE;
        ops[n++] = parentIndex(parent);
        ops[n++] = strings.push(name) - 1;
        ops[n++] = size;
        ops[n++] = JOINS.indexOf(join);
        ops[n++] = extra(exact !== null || path !== null ? { exact: exact, path: path } : null);
      },
      folder: function (path, parent, size, exact, unreadable) {
        room(5);
        ops[n++] = FOLDER;
        ops[n++] = strings.push(path) - 1;
        ops[n++] = strings.push(parent) - 1;
        ops[n++] = size;
        ops[n++] = extra(
          exact !== null || unreadable ? { exact: exact, unreadable: unreadable } : null
        );
      }
    };
    return {
      sink: sink,
      // How much is held: the packed numbers so far.
      held: function () {
        return n;
      },
      // {ops, names, strings, records}: what came since the last take.
      take: function () {
        var packed = {
          ops: ops.slice(0, n),
          names: names.slice(0, used),
          strings: strings,
          records: records
        };
        n = 0;
        used = 0;
        strings = [];
        records = [];
        lastParent = null;
        return packed;
      }
    };
  }

  // Hands packed records on to onRecord (a model's add) in their order.
  function unpack(packed, onRecord, entries) {
    var ops = packed.ops;
    var names = packed.names;
    var strings = packed.strings;
    var records = packed.records;
    for (var i = 0; i < ops.length;) {
      var op = ops[i];
      if (op === FILE_BYTES) {
        entries.fileBytes(
          strings[ops[i + 1]],
          names,
          ops[i + 2],
          ops[i + 3],
          ops[i + 4],
          JOINS[ops[i + 5]],
          ops[i + 6] === 1
        );
        i += 7;
      } else if (op === FILE) {
        var x = ops[i + 5] >= 0 ? records[ops[i + 5]] : null;
        entries.file(
          strings[ops[i + 1]],
          strings[ops[i + 2]],
          ops[i + 3],
          x ? x.exact : null,
          JOINS[ops[i + 4]],
          x ? x.path : null
        );
        i += 6;
      } else if (op === FOLDER) {
        var y = ops[i + 4] >= 0 ? records[ops[i + 4]] : null;
        entries.folder(
          strings[ops[i + 1]],
          strings[ops[i + 2]],
          ops[i + 3],
          y ? y.exact : null,
          y ? y.unreadable : false
        );
        i += 5;
      } else {
        onRecord(records[ops[i + 1]]);
        i += 2;
      }
    }
  }

  // The worker's own loop: each message is a chunk ({bytes}), the end of
  // a stretch of input ({final}) or a file to read from an offset on
  // ({blob, from}); each is answered with what it made ({ops, names,
  // strings, records, stats, size}) or {error}. A file is read chunk by
  // chunk, each answered with `read` (the offset reached) and the last also
  // with `done`; the page acknowledges each answer ({ack}), and the worker
  // reads on only while at most AHEAD answers wait for it, so that neither
  // side piles up what the other has not taken.
  var AHEAD = 4;
  var ANSWER_OPS = 1 << 16; // what a file's answer holds at least (some 10,000 records)
  function serve(scope) {
    var packer = createPacker();
    var reader = ns.reading.createReader(packer.sink);
    var credit = AHEAD;
    var resume = null;

    function answer(make, size, extra) {
      var a;
      try {
        make();
        a = packer.take();
        a.stats = reader.stats;
        a.size = size;
        for (var key in extra) a[key] = extra[key];
      } catch (err) {
        a = { error: String((err && err.message) || err) };
      }
      scope.postMessage(a, a.ops ? [a.ops.buffer, a.names.buffer] : []);
      return !a.error;
    }

    function readBlob(blob, from) {
      var source = blob.slice(from).stream().getReader();
      var at = from;
      // The next chunk is asked for before this one is read, so that the
      // file's bytes come while the reader works.
      var ahead = source.read();
      function next() {
        if (credit <= 0) {
          resume = next;
          return;
        }
        var chunk = ahead;
        chunk.then(
          function (result) {
            if (!result.done) ahead = source.read();
          },
          function () {} // told below
        );
        chunk.then(
          function (result) {
            if (result.done) {
              credit--;
              answer(function () {}, 0, { read: at, done: true });
              return;
            }
            at += result.value.length;
            try {
              reader.push(result.value);
            } catch (err) {
              scope.postMessage({ error: String((err && err.message) || err) });
              return;
            }
            // Small chunks are answered together: each answer costs both
            // sides a message.
            if (packer.held() >= ANSWER_OPS) {
              credit--;
              if (!answer(function () {}, 0, { read: at })) return;
            }
            next();
          },
          function (err) {
            scope.postMessage({
              error: "the file could not be read (" + ((err && err.message) || err) + ")"
            });
          }
        );
      }
      next();
    }

    scope.onmessage = function (event) {
      var message = event.data;
      if (message.ack) {
        credit++;
        var go = resume;
        resume = null;
        if (go) go();
      } else if (message.blob) readBlob(message.blob, message.from);
      else if (message.bytes)
        answer(function () {
          reader.push(message.bytes);
        }, message.bytes.length);
      else
        answer(function () {
          reader.finish(message.final);
        }, 0);
    };
  }

  var blobUrl = null;

  // A new worker for reading, or null where none can be made.
  function newWorker() {
    if (typeof Worker !== "function" || typeof location === "undefined") return null;
    try {
      if (location.protocol !== "file:") return new Worker("workerreading.js");
      if (!blobUrl) {
        var text =
          "(" +
          ns.reading.script +
          ")(self.ScanViewer = {});\n(" +
          workerReadingScript +
          ")(self.ScanViewer);\n";
        blobUrl = URL.createObjectURL(new Blob([text], { type: "text/javascript" }));
      }
      return new Worker(blobUrl);
    } catch (e) {
      return null;
    }
  }

  // A record reader whose reading runs in a worker, or null where no worker
  // can be made: push(bytes) (a promise to wait for, or nothing),
  // finish(final), stats (as the worker last told them), settled() (a
  // promise of the moment everything handed over has reached onRecord),
  // close() (stops the worker; nothing more reaches onRecord).
  function createReader(onRecord, makeWorker) {
    var worker = (makeWorker || newWorker)();
    if (!worker) return null;
    var entries = ns.reading.entriesFor(onRecord);
    var stats = ns.reading.createReader(function () {}).stats;
    var posted = 0;
    var answered = 0;
    var behind = 0; // bytes handed over and not answered yet
    var failure = null;
    var waits = [];
    // Until the worker first answers, what was handed to it, to read here
    // should it not start.
    var kept = [];
    var local = null; // that reader on the main thread
    var ended = false;
    var blob = { read: 0, done: false, onChunk: null }; // a file the worker reads itself

    function stop() {
      if (worker) worker.terminate();
      worker = null;
    }
    function wake() {
      waits = waits.filter(function (w) {
        if (failure) w.reject(failure);
        else if (w.ready()) w.resolve();
        else return true;
        return false;
      });
    }
    function until(ready) {
      if (failure) return Promise.reject(failure);
      if (ready()) return Promise.resolve();
      return new Promise(function (resolve, reject) {
        waits.push({ ready: ready, resolve: resolve, reject: reject });
      });
    }
    function readHere() {
      local = ns.reading.createReader(onRecord);
      try {
        kept.forEach(function (m) {
          if (m.bytes) local.push(m.bytes);
          else local.finish(m.final);
        });
      } catch (err) {
        failure = err;
      }
      kept = null;
      answered = posted;
    }
    function send(message, transfer) {
      if (kept) kept.push(message.bytes ? { bytes: message.bytes.slice() } : message);
      posted++;
      worker.postMessage(message, transfer);
    }

    worker.onmessage = function (event) {
      if (!worker) return; // closed
      var m = event.data;
      kept = null;
      if (m.read === undefined || m.done) answered++;
      if (m.error) failure = failure || new Error(m.error);
      else if (!failure) {
        behind -= m.size;
        try {
          unpack(m, onRecord, entries);
        } catch (err) {
          failure = err;
        }
        for (var key in m.stats) stats[key] = m.stats[key];
        if (m.read !== undefined && !failure) {
          if (!m.done) worker.postMessage({ ack: true });
          blob.read = m.read;
          if (blob.onChunk) blob.onChunk(m.read);
          if (m.done) blob.done = true;
        }
      }
      if (failure || (ended && answered === posted)) stop();
      wake();
    };
    worker.onerror = function (event) {
      if (event.preventDefault) event.preventDefault();
      stop();
      if (kept) readHere();
      else if (!failure)
        failure = new Error("the reading stopped (" + (event.message || "worker failed") + ")");
      wake();
    };

    return {
      get stats() {
        return local ? local.stats : stats;
      },
      push: function (bytes) {
        if (failure) throw failure;
        if (local) return local.push(bytes);
        if (!worker || !bytes.length) return;
        var own =
          bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength
            ? bytes
            : bytes.slice();
        behind += own.length;
        send({ bytes: own }, [own.buffer]);
        if (behind > HIGH_WATER)
          return until(function () {
            return behind <= LOW_WATER;
          });
      },
      finish: function (final) {
        if (failure) throw failure;
        if (local) return local.finish(final);
        if (!worker || ended) return;
        if (final) ended = true;
        send({ final: final });
      },
      // Has the worker read the file (a Blob) from offset `from` on itself,
      // its bytes never passing through this thread, once it has started:
      // resolves with the offset reached at its end, with false when the
      // worker could not start (the rest is then to be pushed), or null
      // when the reader was closed. onChunk(offsetSoFar) as it goes.
      readBlob: function (file, from, onChunk) {
        return until(function () {
          return !kept || !worker;
        }).then(function () {
          if (local) return false;
          if (!worker) return null;
          blob = { read: from, done: false, onChunk: onChunk };
          posted++;
          worker.postMessage({ blob: file, from: from });
          return until(function () {
            return blob.done || !worker;
          }).then(function () {
            return blob.done ? blob.read : null;
          });
        });
      },
      settled: function () {
        return until(function () {
          return answered === posted;
        });
      },
      close: function () {
        stop();
        answered = posted;
        behind = 0;
        wake();
      }
    };
  }

  ns.workerReading = {
    serve: serve,
    createReader: createReader
  };

  if (typeof WorkerGlobalScope !== "undefined" && globalThis instanceof WorkerGlobalScope) {
    if (!ns.reading) importScripts("reading.js");
    serve(globalThis);
  }
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
