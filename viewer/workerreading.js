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
  // The packed records: ops, 32-bit numbers, begin with the kind of record
  // (and for a file the index of its join in JOINS times 8, and 32 when its
  // name is ASCII); each file and folder takes the next of the sizes. A
  // file's name bytes follow the last one's in names.
  // A folder's path is a number: the worker numbers the paths by their
  // bytes in the lines, and sends each path's text once (in `paths`, in
  // the order of their numbers), with the first answer that uses it.
  var FILE_BYTES = 1; // parent, where its name ends
  var FILE = 2; // parent, name (in strings), extra ({exact, path}) or -1
  var FOLDER = 3; // path, parent, extra ({exact, unreadable}) or -1
  var RECORD = 4; // a record object
  var KIND = 7;
  var ASCII = 32;
  var HIGH_WATER = 16 << 20; // bytes the worker may be behind before push waits
  var LOW_WATER = 4 << 20; // and how far it catches up before it goes on

  // Folder paths numbered by their bytes as a line holds them (the same
  // path is always the same bytes there): number(bytes, from, to) is the
  // path's number, or -1 before add(bytes, from, to) gave it the next one.
  // The bytes are kept in one buffer and found by a hash of them, so that
  // a path met again costs no string.
  function createPathTable() {
    var kept = new Uint8Array(1 << 16);
    var used = 0;
    var starts = new Int32Array(1024);
    var ends = new Int32Array(1024);
    var hashes = new Int32Array(1024);
    var count = 0;
    var slots = new Int32Array(2048).fill(-1); // the number of the path there, -1 for none
    var hashed = 0; // the hash of the bytes last looked for

    function hashOf(bytes, from, to) {
      var h = -2128831035;
      for (var i = from; i < to; i++) h = Math.imul(h ^ bytes[i], 16777619);
      return h;
    }
    function same(k, bytes, from, to) {
      var at = starts[k];
      if (ends[k] - at !== to - from) return false;
      for (var i = from; i < to; i++) if (kept[at++] !== bytes[i]) return false;
      return true;
    }
    function place(k) {
      var mask = slots.length - 1;
      for (var i = hashes[k] & mask; ; i = (i + 1) & mask)
        if (slots[i] < 0) {
          slots[i] = k;
          return;
        }
    }
    function grown(array) {
      var next = new Int32Array(2 * array.length);
      next.set(array);
      return next;
    }
    return {
      number: function (bytes, from, to) {
        var h = (hashed = hashOf(bytes, from, to));
        var mask = slots.length - 1;
        for (var i = h & mask; ; i = (i + 1) & mask) {
          var k = slots[i];
          if (k < 0) return -1;
          if (hashes[k] === h && same(k, bytes, from, to)) return k;
        }
      },
      // Right after number() found no number for the same bytes.
      add: function (bytes, from, to) {
        var n = to - from;
        if (used + n > kept.length) {
          var size = 2 * kept.length;
          while (size < used + n) size *= 2;
          var next = new Uint8Array(size);
          next.set(kept.subarray(0, used));
          kept = next;
        }
        kept.set(bytes.subarray(from, to), used);
        var k = count++;
        if (k === starts.length) {
          starts = grown(starts);
          ends = grown(ends);
          hashes = grown(hashes);
        }
        starts[k] = used;
        ends[k] = used += n;
        hashes[k] = hashed;
        if (2 * count > slots.length) {
          slots = new Int32Array(2 * slots.length).fill(-1);
          for (var j = 0; j < k; j++) place(j);
        }
        place(k);
        return k;
      }
    };
  }

  // The worker's side: the records a reader hands on, packed until taken
  // as one message.
  // An answer's buffers are sent whole, as far as they are used, not
  // copied to their length; they start with the room an answer of a
  // file's chunks needs.
  var OPS_ROOM = 40960;
  var SIZES_ROOM = 16384;
  var NAMES_ROOM = 1 << 18;
  function createPacker() {
    var ops = new Int32Array(OPS_ROOM);
    var n = 0;
    var sizes = new Float64Array(SIZES_ROOM);
    var m = 0;
    var names = new Uint8Array(NAMES_ROOM);
    var used = 0;
    var strings = [];
    var records = [];
    var table = createPathTable();
    var paths = []; // the paths numbered since the last take

    function room(k) {
      if (n + k > ops.length) {
        var next = new Int32Array(2 * ops.length);
        next.set(ops);
        ops = next;
      }
      if (m === sizes.length) {
        var more = new Float64Array(2 * sizes.length);
        more.set(sizes);
        sizes = more;
      }
    }
    function extra(value) {
      return value === null ? -1 : records.push(value) - 1;
    }

    var sink = function (record) {
      room(2);
      ops[n++] = RECORD;
      ops[n++] = records.push(record) - 1;
    };
    // The reader names every folder path by its number (pathOf).
    sink.entries = {
      pathOf: function (bytes, from, to, escaped, high) {
        var k = table.number(bytes, from, to);
        if (k >= 0) return k;
        paths.push(ns.reading.textOf(bytes, from, to, escaped, high));
        return table.add(bytes, from, to);
      },
      fileBytes: function (parent, bytes, from, to, size, join, ascii) {
        var length = to - from;
        if (used + length > names.length) {
          var next = new Uint8Array(Math.max(2 * names.length, used + length));
          next.set(names.subarray(0, used));
          names = next;
        }
        for (var i = 0; i < length; i++) names[used + i] = bytes[from + i];
        used += length;
        room(3);
        ops[n++] = FILE_BYTES | (JOINS.indexOf(join) << 3) | (ascii ? ASCII : 0);
        ops[n++] = parent;
        ops[n++] = used;
        sizes[m++] = size;
      },
      file: function (parent, name, size, exact, join, path) {
        room(4);
        ops[n++] = FILE | (JOINS.indexOf(join) << 3);
        ops[n++] = parent;
        ops[n++] = strings.push(name) - 1;
        ops[n++] = extra(exact !== null || path !== null ? { exact: exact, path: path } : null);
        sizes[m++] = size;
      },
      folder: function (path, parent, size, exact, unreadable) {
        room(4);
        ops[n++] = FOLDER;
        ops[n++] = path;
        ops[n++] = parent;
        ops[n++] = extra(
          exact !== null || unreadable ? { exact: exact, unreadable: unreadable } : null
        );
        sizes[m++] = size;
      }
    };
    return {
      sink: sink,
      // How much is held: the packed numbers so far.
      held: function () {
        return n;
      },
      // {ops, sizes, names, strings, records, paths}: what came since the
      // last take.
      take: function () {
        var packed = {
          ops: ops,
          count: n, // of ops; the sizes and names go as far as they are used
          sizes: sizes,
          names: names,
          strings: strings,
          records: records,
          paths: paths
        };
        ops = new Int32Array(OPS_ROOM);
        sizes = new Float64Array(SIZES_ROOM);
        names = new Uint8Array(NAMES_ROOM);
        n = 0;
        m = 0;
        used = 0;
        strings = [];
        records = [];
        paths = [];
        return packed;
      }
    };
  }

  // What the page keeps of one worker's answers: the paths by number, and
  // the folder each stands for once asked (-1 before).
  function createUnpacking() {
    return { paths: [], folders: new Int32Array(1024).fill(-1) };
  }

  // Hands packed records on to onRecord (a model's add) in their order;
  // `kept`: what createUnpacking made for the worker that packed them.
  // Entries that take folder numbers (a model's) are given them.
  function unpack(packed, onRecord, entries, kept) {
    var ops = packed.ops;
    var sizes = packed.sizes;
    var names = packed.names;
    var strings = packed.strings;
    var records = packed.records;
    var paths = kept.paths;
    for (var p = 0; p < packed.paths.length; p++) paths.push(packed.paths[p]);
    if (kept.folders.length < paths.length) {
      var more = new Int32Array(Math.max(2 * kept.folders.length, paths.length)).fill(-1);
      more.set(kept.folders);
      kept.folders = more;
    }
    var folders = kept.folders;
    var byNumber = !!entries.folderOf;
    function folderOf(k) {
      var f = folders[k];
      return f >= 0 ? f : (folders[k] = entries.folderOf(paths[k]));
    }
    var at = 0; // where the next file's name begins in names
    var m = 0;
    for (var i = 0; i < packed.count;) {
      var op = ops[i];
      var kind = op & KIND;
      if (kind === FILE_BYTES) {
        var to = ops[i + 2];
        var join = JOINS[(op >> 3) & 3];
        var ascii = (op & ASCII) !== 0;
        if (byNumber)
          entries.fileBytesIn(folderOf(ops[i + 1]), names, at, to, sizes[m++], join, ascii);
        else entries.fileBytes(paths[ops[i + 1]], names, at, to, sizes[m++], join, ascii);
        at = to;
        i += 3;
      } else if (kind === FILE) {
        var x = ops[i + 3] >= 0 ? records[ops[i + 3]] : null;
        var args = [
          strings[ops[i + 2]],
          sizes[m++],
          x ? x.exact : null,
          JOINS[(op >> 3) & 3],
          x ? x.path : null
        ];
        if (byNumber) entries.fileIn.apply(null, [folderOf(ops[i + 1])].concat(args));
        else entries.file.apply(null, [paths[ops[i + 1]]].concat(args));
        i += 4;
      } else if (kind === FOLDER) {
        var y = ops[i + 3] >= 0 ? records[ops[i + 3]] : null;
        var exact = y ? y.exact : null;
        var unreadable = y ? y.unreadable : false;
        var up = ops[i + 2];
        if (byNumber)
          entries.folderIn(
            folderOf(ops[i + 1]),
            folders[up],
            paths[up],
            sizes[m++],
            exact,
            unreadable
          );
        else entries.folder(paths[ops[i + 1]], paths[up], sizes[m++], exact, unreadable);
        i += 4;
      } else {
        onRecord(records[ops[i + 1]]);
        i += 2;
      }
    }
  }

  // The worker's own loop: each message is a chunk ({bytes}), the end of
  // a stretch of input ({final}) or a file to read from an offset on
  // ({blob, from}, and {to, within} for a stretch of it); each is answered with what it made ({ops, names,
  // strings, records, stats, size}) or {error}. A file is read chunk by
  // chunk, each answered with `read` (the offset reached) and the last also
  // with `done`; the page acknowledges each answer ({ack}), and the worker
  // reads on only while at most AHEAD answers wait for it, so that neither
  // side piles up what the other has not taken.
  var AHEAD = 4;
  var ANSWER_OPS = 1 << 15; // what a file's answer holds at least (some 10,000 records)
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
      scope.postMessage(a, a.ops ? [a.ops.buffer, a.sizes.buffer, a.names.buffer] : []);
      return !a.error;
    }

    // Reads the file from `from` on, chunk by chunk. With `to`, a stretch of
    // a file that several workers read side by side: the lines that begin
    // in [from, to) (with `within`, `from` need not begin a line: the first
    // line that begins at or after it does), the last of them read on past
    // `to` to its end; the stretch's end ends its reading.
    function readBlob(blob, from, to, within) {
      var at = within ? from - 1 : from; // the offset of the next byte to come
      var source = blob.slice(at).stream().getReader();
      var skipping = !!within; // before the end of the line the stretch begins in
      var tail = false; // past `to`, in the stretch's last line
      var lastByte = 10; // the last byte handed to the reader
      var stretch = to !== undefined;

      // Hands the reader what of these bytes is the stretch's; tells
      // whether the stretch has ended with them.
      function take(bytes) {
        var base = at;
        at += bytes.length;
        var i = 0;
        if (skipping) {
          var nl = bytes.indexOf(10);
          if (nl < 0) return at >= to;
          skipping = false;
          i = nl + 1;
          if (base + i >= to) return true;
        }
        if (!stretch) {
          reader.push(i ? bytes.subarray(i) : bytes);
          return false;
        }
        if (!tail) {
          var end = Math.min(bytes.length, to - base);
          if (end > i) {
            reader.push(bytes.subarray(i, end));
            lastByte = bytes[end - 1];
          }
          if (end === bytes.length) return false;
          if (lastByte === 10) return true;
          tail = true;
          i = end;
        }
        var lf = bytes.indexOf(10, i);
        reader.push(bytes.subarray(i, lf < 0 ? bytes.length : lf + 1));
        return lf >= 0;
      }

      function ended() {
        credit--;
        source.cancel().catch(function () {});
        answer(
          function () {
            if (stretch) reader.finish(true);
          },
          0,
          { read: at, done: true }
        );
      }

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
              ended();
              return;
            }
            var done;
            try {
              done = take(result.value);
            } catch (err) {
              scope.postMessage({ error: String((err && err.message) || err) });
              return;
            }
            if (done) {
              ended();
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
      } else if (message.blob) {
        if (message.within) reader = ns.reading.createReader(packer.sink, { within: true });
        readBlob(message.blob, message.from, message.to, message.within);
      } else if (message.bytes)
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

  // How many workers read a large file side by side by default, each a
  // stretch of it: two, which takes the reading off a load's critical path
  // while the page's own thread takes the records (more workers would only
  // add their cost, the page's thread then bounding the load); a caller
  // may ask for another number (options.stretches).
  var STRETCHES = 2;
  var STRETCH_BYTES = 8 << 20;
  var QUEUED_MAX = 96; // answers of later stretches acknowledged before their turn (some 30 MB)

  // The stats of stretches read one after another, as one reader reading
  // them all would have kept them.
  function joinedStats(parts) {
    var out = {};
    for (var key in parts[0]) out[key] = parts[0][key];
    out.unreadableSamples = parts[0].unreadableSamples.slice();
    for (var i = 1; i < parts.length; i++) {
      var s = parts[i];
      s.unreadableSamples.forEach(function (sample) {
        if (out.unreadableSamples.length < 5)
          out.unreadableSamples.push({ line: out.lines + sample.line, text: sample.text });
      });
      out.completeAtEnd =
        s.completeAtEnd === s.lines ? out.completeAtEnd + s.completeAtEnd : s.completeAtEnd;
      if (s.lastProgress !== null) out.lastProgress = s.lastProgress;
      out.bytes += s.bytes;
      out.lines += s.lines;
      out.records += s.records;
      out.unreadable += s.unreadable;
    }
    return out;
  }

  // A record reader whose reading runs in a worker, or null where no worker
  // can be made: push(bytes) (a promise to wait for, or nothing),
  // finish(final), stats (as the worker last told them), settled() (a
  // promise of the moment everything handed over has reached onRecord),
  // close() (stops the worker; nothing more reaches onRecord).
  // options.stretches and options.stretchBytes: how many workers read a
  // file (readBlob) side by side at most, and the least each one reads.
  function createReader(onRecord, makeWorker, options) {
    makeWorker = makeWorker || newWorker;
    var worker = makeWorker();
    if (!worker) return null;
    var stretchCount = (options && options.stretches) || STRETCHES;
    var stretchBytes = (options && options.stretchBytes) || STRETCH_BYTES;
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
    var head = null; // the first bytes handed over, which tell the encoding
    var blob = { read: 0, to: Infinity, done: false, onChunk: null }; // a file the worker reads itself
    // The workers reading the later stretches of that file: {worker, from,
    // to, read, queue (answers not taken yet), done, stats}; their answers
    // reach onRecord in file order, each stretch once the one before has
    // been read to its end.
    var helpers = [];
    var turn = 0; // the helper whose answers are taken now, once blob.done
    var queued = 0; // answers acknowledged before their turn

    function stop() {
      if (worker) worker.terminate();
      worker = null;
      helpers.forEach(function (h) {
        if (h.worker) h.worker.terminate();
        h.worker = null;
      });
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
    var unpacking = createUnpacking(); // of the first worker's answers
    function take(m, from) {
      try {
        unpack(m, onRecord, entries, from || unpacking);
      } catch (err) {
        failure = err;
      }
    }
    // The file's bytes read so far, by all its stretches.
    function fileProgress() {
      var done = Math.min(blob.read, blob.to);
      helpers.forEach(function (h) {
        done += Math.max(0, Math.min(h.read, h.to) - h.from);
      });
      return done;
    }
    function allRead() {
      return blob.done && turn === helpers.length;
    }

    worker.onmessage = function (event) {
      if (!worker) return; // closed
      var m = event.data;
      kept = null;
      if (m.read === undefined || m.done) answered++;
      if (m.error) failure = failure || new Error(m.error);
      else if (!failure) {
        behind -= m.size;
        take(m);
        for (var key in m.stats) stats[key] = m.stats[key];
        if (m.read !== undefined && !failure) {
          if (!m.done) worker.postMessage({ ack: true });
          blob.read = m.read;
          if (m.done) blob.done = true;
          if (blob.onChunk) blob.onChunk(fileProgress());
          if (m.done) takeHelpers();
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

    // Takes the answers of the helpers whose turn it is, in file order.
    function takeHelpers() {
      while (blob.done && turn < helpers.length && !failure) {
        var h = helpers[turn];
        while (h.queue.length && !failure) {
          var m = h.queue.shift();
          if (m.acked) queued--;
          else if (!m.done) h.worker.postMessage({ ack: true });
          take(m, h.unpacking);
          h.stats = m.stats;
          h.read = m.read;
          if (m.done) h.done = true;
        }
        if (!h.done) break;
        h.worker.terminate();
        h.worker = null;
        turn++;
      }
      if (helpers.length) {
        if (blob.onChunk) blob.onChunk(fileProgress());
        if (allRead()) blob.read = helpers[helpers.length - 1].read;
      }
    }

    function startHelper(h) {
      h.worker.onmessage = function (event) {
        if (!h.worker) return; // closed
        var m = event.data;
        if (m.error) failure = failure || new Error(m.error);
        else if (!failure) {
          // Answers that wait for their turn are acknowledged at once, up
          // to a bound, so that this stretch is read while the ones before
          // it are taken.
          if (!m.done && (!blob.done || helpers[turn] !== h) && queued < QUEUED_MAX) {
            m.acked = true;
            queued++;
            h.worker.postMessage({ ack: true });
          }
          h.queue.push(m);
          h.read = Math.max(h.read, m.read);
          takeHelpers();
        }
        if (failure) stop();
        wake();
      };
      h.worker.onerror = function (event) {
        if (event.preventDefault) event.preventDefault();
        failure =
          failure || new Error("the reading stopped (" + (event.message || "worker failed") + ")");
        stop();
        wake();
      };
    }

    // The stretches [from, size) is read in: where helpers can be made and
    // the file is UTF-8, up to stretchCount of at least stretchBytes each.
    function stretchesOf(file, from) {
      var n = Math.min(stretchCount, Math.floor((file.size - from) / stretchBytes));
      var utf8 = head && ns.reading.detectEncoding(head).name === "utf-8";
      if (!utf8 || n < 2) return [from, file.size];
      var ends = [from];
      for (var i = 1; i < n; i++) ends.push(from + Math.floor(((file.size - from) * i) / n));
      ends.push(file.size);
      return ends;
    }

    return {
      get stats() {
        if (local) return local.stats;
        if (!helpers.length) return stats;
        return joinedStats(
          [stats].concat(
            helpers
              .filter(function (h) {
                return h.stats;
              })
              .map(function (h) {
                return h.stats;
              })
          )
        );
      },
      push: function (bytes) {
        if (failure) throw failure;
        if (local) return local.push(bytes);
        if (!worker || !bytes.length) return;
        if (!head) head = bytes.slice(0, 3);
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
      // when the reader was closed. onChunk(offsetSoFar) as it goes. A
      // large file is read in stretches by several workers side by side.
      readBlob: function (file, from, onChunk) {
        return until(function () {
          return !kept || !worker;
        }).then(function () {
          if (local) return false;
          if (!worker) return null;
          var ends = stretchesOf(file, from);
          for (var i = 1; i + 1 < ends.length; i++) {
            var w = makeWorker();
            if (!w) break;
            helpers.push({ worker: w, from: ends[i], to: ends[i + 1], read: ends[i] });
          }
          if (helpers.length) helpers[helpers.length - 1].to = file.size;
          var to = helpers.length ? ends[1] : undefined;
          blob = { read: from, to: to || Infinity, done: false, onChunk: onChunk };
          posted++;
          worker.postMessage({ blob: file, from: from, to: to });
          helpers.forEach(function (h) {
            h.queue = [];
            h.unpacking = createUnpacking();
            h.done = false;
            h.stats = null;
            startHelper(h);
            h.worker.postMessage({ blob: file, from: h.from, to: h.to, within: true });
          });
          return until(function () {
            return allRead() || !worker;
          }).then(function () {
            return allRead() ? blob.read : null;
          });
        });
      },
      settled: function () {
        return until(function () {
          return answered === posted && (!worker || !helpers.length || allRead());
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
