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
  // (and for files the index of their join in JOINS times 8, and 32 when
  // their names are ASCII); each file and folder takes the next of the
  // sizes. Files of the same folder, one after another, go as one run:
  // each file's name bytes follow the last one's in names, with a NUL
  // after each (which no such name holds).
  // A folder's path is a number: the worker numbers the paths by their
  // bytes in the lines, and sends each path's text once (in `paths`, in
  // the order of their numbers, with its hashOfText in `hashes`), with the
  // first answer that uses it.
  var RUN = 1; // parent, how many files, then where each one's name ends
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
    var hashes = []; // and their hashes
    var run = -1; // where the last run of files begins in ops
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
        var text = ns.reading.textOf(bytes, from, to, escaped, high);
        paths.push(text);
        hashes.push(ns.reading.hashOfText(text));
        return table.add(bytes, from, to);
      },
      fileBytes: function (parent, bytes, from, to, size, join, ascii) {
        var length = to - from;
        if (used + length + 1 > names.length) {
          var next = new Uint8Array(Math.max(2 * names.length, used + length + 1));
          next.set(names.subarray(0, used));
          names = next;
        }
        for (var i = 0; i < length; i++) names[used + i] = bytes[from + i];
        used += length;
        var head = RUN | (JOINS.indexOf(join) << 3);
        if (
          run >= 0 &&
          ops[run + 1] === parent &&
          (ops[run] & ~ASCII) === head &&
          run + 3 + ops[run + 2] === n
        ) {
          room(1);
          ops[run + 2]++;
          if (!ascii) ops[run] = head;
        } else {
          room(5);
          run = n;
          ops[n++] = head | (ascii ? ASCII : 0);
          ops[n++] = parent;
          ops[n++] = 1;
        }
        ops[n++] = used;
        names[used++] = 0;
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
      // {ops, sizes, names, strings, records, paths, hashes}: what came
      // since the last take.
      take: function () {
        var packed = {
          ops: ops,
          count: n, // of ops; the sizes and names go as far as they are used
          sizes: sizes,
          names: names,
          strings: strings,
          records: records,
          paths: paths,
          hashes: hashes
        };
        ops = new Int32Array(OPS_ROOM);
        sizes = new Float64Array(SIZES_ROOM);
        names = new Uint8Array(NAMES_ROOM);
        n = 0;
        m = 0;
        used = 0;
        run = -1;
        strings = [];
        records = [];
        paths = [];
        hashes = [];
        return packed;
      }
    };
  }

  // What the page keeps of one worker's answers: the paths by number (and
  // their hashes), and the folder each stands for once asked (-1 before).
  function createUnpacking() {
    return {
      paths: [],
      hashes: [],
      folders: new Int32Array(1024).fill(-1)
    };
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
    var hashes = kept.hashes;
    for (var p = 0; p < packed.paths.length; p++) {
      paths.push(packed.paths[p]);
      hashes.push(packed.hashes[p]);
    }
    if (kept.folders.length < paths.length) {
      var more = new Int32Array(Math.max(2 * kept.folders.length, paths.length)).fill(-1);
      more.set(kept.folders);
      kept.folders = more;
    }
    var folders = kept.folders;
    var byNumber = !!entries.folderOf;
    function folderOf(k) {
      var f = folders[k];
      return f >= 0 ? f : (folders[k] = entries.folderOf(paths[k], hashes[k]));
    }
    var at = 0; // where the next file's name begins in names
    var m = 0;
    for (var i = 0; i < packed.count;) {
      var op = ops[i];
      var kind = op & KIND;
      if (kind === RUN) {
        var join = JOINS[(op >> 3) & 3];
        var ascii = (op & ASCII) !== 0;
        var count = ops[i + 2];
        var each = i + 3;
        if (byNumber)
          entries.runIn(folderOf(ops[i + 1]), names, at, ops, each, count, sizes, m, join, ascii);
        else
          for (var j = 0; j < count; j++) {
            var to = ops[each + j];
            entries.fileBytes(paths[ops[i + 1]], names, at, to, sizes[m + j], join, ascii);
            at = to + 1;
          }
        at = ops[each + count - 1] + 1;
        m += count;
        i = each + count;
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
  // ({blob, from, piece}, and {to, within} for a piece of it); each is
  // answered with what it made ({ops, names, strings, records, stats,
  // size}) or {error}. A file is read chunk by chunk, each answered with
  // `read` (the offset reached) and `piece` (as the page numbered it), the
  // last also with `done`; the page acknowledges each answer but the last
  // ({ack}), and the worker reads on only while at most AHEAD answers wait
  // for it, so that neither side piles up what the other has not taken.
  // A worker is given a piece while it still reads the one before: that
  // piece's bytes are asked for at once, its reading starts after.
  var AHEAD = 4;
  var ANSWER_OPS = 1 << 15; // what a file's answer holds at least (some 10,000 records)
  var TAIL_BYTES = 1 << 16; // read past a piece's end at first, for the rest of its last line

  // A file's bytes from `from` on, as a stream's reader gives them (read,
  // cancel): those before `end` first, then, if asked for, the rest. A
  // browser reads a stream's bytes ahead of what is asked for, so a piece
  // of a large file is not opened to the file's end.
  function chunksOf(blob, from, end) {
    var source = streamOf(blob, from, end);
    return {
      read: function () {
        return source.read().then(function (result) {
          if (!result.done || end >= blob.size) return result;
          source = streamOf(blob, end, blob.size);
          end = blob.size;
          return source.read();
        });
      },
      cancel: function () {
        return source.cancel();
      }
    };
  }

  function streamOf(blob, from, end) {
    return blob.slice(from, end).stream().getReader();
  }

  function serve(scope) {
    var packer = createPacker();
    var reader = ns.reading.createReader(packer.sink);
    var pieceReader = null;
    var credit = AHEAD;
    var resume = null;
    var reading = false; // a file is being read
    var waiting = []; // the pieces handed over meanwhile, their bytes already asked for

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
    function readBlob(blob, from, to, within, piece, source) {
      // A piece from inside the file has a reader of its own (one for all
      // such pieces, started over for each); the first reads on with the
      // reader of the bytes pushed before it.
      var lines = reader;
      if (within) {
        if (pieceReader) pieceReader.restart({ within: true });
        else pieceReader = ns.reading.createReader(packer.sink, { within: true });
        lines = pieceReader;
      }
      var at = within ? from - 1 : from; // the offset of the next byte to come
      reading = true;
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
          lines.push(i ? bytes.subarray(i) : bytes);
          return false;
        }
        if (!tail) {
          var end = Math.min(bytes.length, to - base);
          if (end > i) {
            lines.push(bytes.subarray(i, end));
            lastByte = bytes[end - 1];
          }
          if (end === bytes.length) return false;
          if (lastByte === 10) return true;
          tail = true;
          i = end;
        }
        var lf = bytes.indexOf(10, i);
        lines.push(bytes.subarray(i, lf < 0 ? bytes.length : lf + 1));
        return lf >= 0;
      }

      function ended() {
        source.cancel().catch(function () {});
        answer(
          function () {
            if (stretch) lines.finish(true);
          },
          0,
          { read: at, piece: piece, done: true, stats: lines.stats }
        );
        reading = false;
        if (waiting.length) start(waiting.shift());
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
              if (!answer(function () {}, 0, { read: at, piece: piece, stats: lines.stats }))
                return;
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

    function start(m) {
      readBlob(m.blob, m.from, m.to, m.within, m.piece, m.source);
    }

    scope.onmessage = function (event) {
      var message = event.data;
      if (message.ack) {
        credit++;
        var go = resume;
        resume = null;
        if (go) go();
      } else if (message.blob) {
        var m = message;
        // The bytes are asked for at once, so that they come while the
        // piece before is still read.
        var at = m.within ? m.from - 1 : m.from;
        var to = m.to === undefined ? m.blob.size : m.to;
        m.source = chunksOf(m.blob, at, to + TAIL_BYTES);
        if (reading) waiting.push(m);
        else start(m);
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

  // How many workers read a large file side by side by default: two. The
  // page's own thread takes the records in file order, and with the file
  // in pieces two workers keep ahead of it; more only add their cost
  // (options.stretches asks for another number). A worker reads at least
  // STRETCH_BYTES.
  var STRETCHES = 2;
  var STRETCH_BYTES = 8 << 20;
  // The file is read in pieces of about this many bytes, each by the next
  // worker free, so that the piece whose records the page takes next is
  // always the one furthest read; a worker is handed pieces at most
  // PIECES_AHEAD per worker beyond it, which bounds what waits for the page.
  var PIECE_BYTES = 32 << 20;
  var PIECES_AHEAD = 2;
  var PIECES_EACH = 2; // pieces a worker holds at once: the next one's bytes come while it reads one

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
  // file (readBlob) side by side at most, and the least each one reads;
  // options.pieceBytes: the size of the pieces they are handed.
  function createReader(onRecord, makeWorker, options) {
    makeWorker = makeWorker || newWorker;
    var worker = makeWorker();
    if (!worker) return null;
    var stretchCount = (options && options.stretches) || STRETCHES;
    var stretchBytes = (options && options.stretchBytes) || STRETCH_BYTES;
    var pieceBytes = (options && options.pieceBytes) || PIECE_BYTES;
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
    var blob = { file: null, from: 0, read: 0, done: false, onChunk: null }; // a file the workers read themselves
    var unpacking = createUnpacking(); // of the first worker's answers
    // The pieces of that file: {from, to, read, queue (answers not taken
    // yet), done, stats, reader (the member reading it)}. Their answers
    // reach onRecord in file order: a piece's once every piece before it
    // has been taken whole. The first worker reads the first piece on from
    // the bytes pushed to it, each later one is read from where it begins.
    var pieces = [];
    var turn = 0; // the piece whose answers are taken now
    var handed = 0; // pieces handed to a worker so far
    // The workers that read pieces: {worker, unpacking, held (pieces handed
    // and not read yet)}; the first worker is one of them.
    var members = [];

    function stop() {
      if (worker) worker.terminate();
      worker = null;
      stopHelpers();
    }
    function stopHelpers() {
      members.forEach(function (h) {
        if (h.worker && h.worker !== worker) h.worker.terminate();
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
    function take(m, from) {
      try {
        unpack(m, onRecord, entries, from || unpacking);
      } catch (err) {
        failure = err;
      }
    }
    // The file's bytes read so far, by all its pieces.
    function fileProgress() {
      var done = blob.from;
      pieces.forEach(function (p) {
        done += Math.max(0, Math.min(p.read, p.to) - p.from);
      });
      return done;
    }

    worker.onmessage = function (event) {
      if (!worker) return; // closed
      var m = event.data;
      kept = null;
      var piece = m.piece !== undefined ? m.piece : -1;
      if (piece < 0 || (piece === 0 && m.done)) answered++;
      if (m.error) failure = failure || new Error(m.error);
      else if (!failure) {
        behind -= m.size;
        // Its stats are those of the reader that read on from the pushed
        // bytes; a later piece's are that piece's own.
        if (piece <= 0) for (var key in m.stats) stats[key] = m.stats[key];
        if (piece < 0) take(m);
        else pieceAnswer(members[0], m);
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

    // An answer of a piece, from the member reading it. Answers that wait
    // for their turn are acknowledged at once (how many can wait is bounded
    // by the pieces handed out), so that later pieces are read while the
    // ones before them are taken.
    function pieceAnswer(member, m) {
      var p = pieces[m.piece];
      if (!m.done && m.piece !== turn) {
        m.acked = true;
        member.worker.postMessage({ ack: true });
      }
      p.queue.push(m);
      p.read = Math.max(p.read, m.read);
      if (m.done) member.held--;
      takePieces();
    }

    // Takes the answers of the pieces whose turn it is, in file order, and
    // hands the next pieces to the workers free.
    function takePieces() {
      while (turn < pieces.length && !failure) {
        var p = pieces[turn];
        while (p.queue.length && !failure) {
          var m = p.queue.shift();
          if (!m.acked && !m.done) p.reader.worker.postMessage({ ack: true });
          take(m, p.reader.unpacking);
          if (turn) p.stats = m.stats;
          if (m.done) p.done = true;
        }
        if (!p.done) break;
        turn++;
      }
      if (failure) return;
      handOutPieces();
      if (blob.onChunk) blob.onChunk(fileProgress());
      if (turn === pieces.length && !blob.done) {
        blob.done = true;
        blob.read = pieces[pieces.length - 1].read;
        stopHelpers();
      }
    }

    // The next pieces, to the workers that hold fewer than PIECES_EACH, in
    // turn, as far as PIECES_AHEAD per worker beyond the one being taken.
    function handOutPieces() {
      for (var gave = true; gave;) {
        gave = false;
        for (var w = 0; w < members.length; w++) {
          var member = members[w];
          if (member.held >= PIECES_EACH || handed >= pieces.length) continue;
          if (handed > turn + PIECES_AHEAD * members.length) return;
          var i = handed++;
          var p = pieces[i];
          p.reader = member;
          member.held++;
          member.worker.postMessage({
            blob: blob.file,
            from: p.from,
            to: p.to,
            within: true,
            piece: i
          });
          gave = true;
        }
      }
    }

    function startHelper(h) {
      h.worker.onmessage = function (event) {
        if (!h.worker) return; // closed
        var m = event.data;
        if (m.error) failure = failure || new Error(m.error);
        else if (!failure) pieceAnswer(h, m);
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

    // Where the pieces of [from, size) begin, and the file's end: where
    // helpers can be made and the file is UTF-8, as many pieces as up to
    // stretchCount workers of at least stretchBytes each can share, of
    // about pieceBytes each; else one.
    function piecesOf(file, from) {
      var rest = file.size - from;
      var workers = Math.min(stretchCount, Math.floor(rest / stretchBytes));
      var utf8 = head && ns.reading.detectEncoding(head).name === "utf-8";
      if (!utf8 || workers < 2) return { workers: 1, ends: [from, file.size] };
      var n = Math.max(workers, Math.ceil(rest / pieceBytes));
      var ends = [from];
      for (var i = 1; i < n; i++) ends.push(from + Math.floor((rest * i) / n));
      ends.push(file.size);
      return { workers: workers, ends: ends };
    }

    return {
      get stats() {
        if (local) return local.stats;
        if (pieces.length < 2) return stats;
        return joinedStats(
          [stats].concat(
            pieces
              .filter(function (p, i) {
                return i && p.stats;
              })
              .map(function (p) {
                return p.stats;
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
      // Has the workers read the file (a Blob) from offset `from` on
      // themselves, its bytes never passing through this thread, once the
      // first worker has started: resolves with the offset reached at its
      // end, with false when the worker could not start (the rest is then
      // to be pushed), or null when the reader was closed.
      // onChunk(offsetSoFar) as it goes. A large file is read in pieces by
      // several workers side by side.
      readBlob: function (file, from, onChunk) {
        // The other workers start while the first one does.
        var plan = piecesOf(file, from);
        var made = [];
        for (var i = 1; i < plan.workers && worker && !local; i++) {
          var w = makeWorker();
          if (!w) break;
          made.push(w);
        }
        return until(function () {
          return !kept || !worker;
        }).then(function () {
          if (local || !worker)
            made.forEach(function (w) {
              w.terminate();
            });
          if (local) return false;
          if (!worker) return null;
          var ends = plan.ends;
          members = [{ worker: worker, unpacking: unpacking, held: 1 }];
          made.forEach(function (w) {
            var h = { worker: w, unpacking: createUnpacking(), held: 0 };
            members.push(h);
            startHelper(h);
          });
          for (var k = 0; k + 1 < ends.length; k++)
            pieces.push({
              from: ends[k],
              to: ends[k + 1],
              read: ends[k],
              queue: [],
              done: false,
              stats: null,
              reader: null
            });
          blob = { file: file, from: from, read: from, done: false, onChunk: onChunk };
          posted++;
          pieces[0].reader = members[0];
          handed = 1;
          worker.postMessage({
            blob: file,
            from: from,
            to: pieces.length > 1 ? ends[1] : undefined,
            piece: 0
          });
          takePieces();
          return until(function () {
            return blob.done || !worker;
          }).then(function () {
            return blob.done ? blob.read : null;
          });
        });
      },
      settled: function () {
        return until(function () {
          return answered === posted && (!worker || !pieces.length || blob.done);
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
