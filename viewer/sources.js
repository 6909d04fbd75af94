// Where the bytes of a scan come from and which reader reads them. Every
// source (a file, the new tail of a growing file, the server's stream of a
// running scan, a kept scan) is a stream of byte chunks; pump() moves its
// chunks into a reader, and the reader made here looks at the first bytes
// and hands everything to the reader they call for: vorlith's records
// (reading.js) or an ncdu export, which gdu writes too (ncdu.js). A gzip
// stream is decompressed first and its contents are chosen for again.
// Nothing here touches the page.
(function (ns) {
  "use strict";

  // Bytes held before choosing: enough to see an ncdu export's opening, or
  // the whole first line of a record file that begins with "[".
  var CHOICE_BYTES = 64;
  var CHOICE_LINE_BYTES = 65536;

  function isGzip(head) {
    return head.length >= 2 && head[0] === 0x1f && head[1] === 0x8b;
  }

  // An ncdu export opens with its format version (1 is the one known), a
  // minor version and the header object: [1,2,{"progname":...
  var EXPORT_OPENING = /^\s*\[\s*\d+\s*,\s*\d+\s*,\s*\{/;
  // What the text of such an opening can be before the "{" has come.
  var EXPORT_OPENING_SO_FAR = /^\s*\[\s*(?:\d+\s*(?:,\s*(?:\d+\s*(?:,\s*)?)?)?)?$/;

  // The reader a text calls for, from its first characters (after any
  // byte-order mark): "ncdu" or "records", or null while too little is known.
  // A record file may begin with a line that is no record, "[1,2,3]" or
  // even '[1,2,{"a":1}]': the record reader skips and counts that line, so
  // a text is an export only when it opens as one, and then not when its
  // first line is a whole JSON value of another shape with more lines after
  // it. (An export's first line goes on into the root folder, or holds the
  // whole export; a broken export alone on its line goes to the ncdu reader,
  // which tells what is wrong with it.) `ended`: no more text is to be
  // waited for (the input ended, or enough of it is held).
  function choose(text, ended) {
    text = text.replace(/^\ufeff/, "");
    var first = /\S/.exec(text);
    if (!first) return ended ? "records" : null;
    if (text[first.index] !== "[") return "records";
    if (!EXPORT_OPENING.test(text))
      return ended || !EXPORT_OPENING_SO_FAR.test(text) ? "records" : null;
    var newline = text.indexOf("\n");
    if (newline < 0) return ended ? "ncdu" : null;
    var value;
    try {
      value = JSON.parse(text.slice(0, newline));
    } catch (e) {
      return "ncdu";
    }
    if (isExportValue(value)) return "ncdu";
    if (/\S/.test(text.slice(newline))) return "records";
    return ended ? "ncdu" : null;
  }

  // A whole export on one line: [version, minor, {header}, [root...]].
  function isExportValue(value) {
    return (
      Array.isArray(value) &&
      value.length === 4 &&
      typeof value[0] === "number" &&
      value[2] !== null &&
      typeof value[2] === "object" &&
      Array.isArray(value[3])
    );
  }

  function joined(chunks, length) {
    var out = new Uint8Array(length);
    var at = 0;
    for (var i = 0; i < chunks.length; i++) {
      out.set(chunks[i], at);
      at += chunks[i].length;
    }
    return out;
  }

  // A reader for any scan file: push(bytes) for each chunk, finish(final)
  // at the end of a stretch of input, stats of the reader chosen, settled()
  // and close() (below). The records go to onRecord (a model's add).
  // options.worker: vorlith's records are read in a worker where one can
  // run (workerreading.js), and reach onRecord later, by settled(); else
  // every record has reached onRecord when push or finish returns.
  function createReader(onRecord, options) {
    var inWorker = !!(options && options.worker);
    var inner = null;
    var held = [];
    var heldBytes = 0;
    var placeholder = ns.reading.createReader(onRecord).stats;
    var wait; // what the chosen reader's first push gave
    var closed = false;

    function headText(bytes) {
      var enc = ns.reading.detectEncoding(bytes);
      return new TextDecoder(enc.name).decode(
        bytes.subarray(enc.bomLength, Math.min(bytes.length, CHOICE_LINE_BYTES))
      );
    }

    function tryChoose(ended) {
      var bytes = joined(held, heldBytes);
      if (isGzip(bytes))
        throw new Error(
          "this is a gzip-compressed file, which can only be opened whole, not read as it grows"
        );
      var kind = choose(headText(bytes), ended || bytes.length >= CHOICE_LINE_BYTES);
      if (!kind) return false;
      inner =
        kind === "ncdu"
          ? ns.ncdu.createReader(onRecord)
          : (inWorker && ns.workerReading.createReader(onRecord)) ||
            ns.reading.createReader(onRecord);
      held = null;
      if (closed && inner.close) inner.close();
      wait = inner.push(bytes);
      return true;
    }

    return {
      get stats() {
        return inner ? inner.stats : placeholder;
      },
      // Returns a promise to wait for before the next push when the
      // reader is behind (a worker's), else nothing.
      push: function (bytes) {
        if (inner) return inner.push(bytes);
        held.push(bytes);
        heldBytes += bytes.length;
        wait = undefined;
        if (heldBytes >= CHOICE_BYTES) tryChoose(false);
        return wait;
      },
      finish: function (final) {
        if (!inner && !tryChoose(final)) return;
        inner.finish(final);
      },
      // A promise of the moment every record pushed so far (up to the
      // last finish) has reached onRecord.
      settled: function () {
        return inner && inner.settled ? inner.settled() : Promise.resolve();
      },
      // Has a worker read the rest of a file (a Blob) from `from` on
      // itself, where the reader chosen is one in a worker: a promise as
      // workerreading.js's readBlob gives, or null where it is not.
      readBlob: function (file, from, onChunk) {
        return inner && inner.readBlob ? inner.readBlob(file, from, onChunk) : null;
      },
      // The reading is given up: a worker reading for it is stopped.
      close: function () {
        closed = true;
        if (inner && inner.close) inner.close();
      }
    };
  }

  // A stream that gives the chunks of `reader` (a stream reader) after
  // `first`, counting the bytes that pass in counter.bytes.
  function rejoin(first, reader, counter) {
    var pending = first.slice();
    return new ReadableStream({
      pull: function (controller) {
        if (pending.length) {
          controller.enqueue(pending.shift());
          return;
        }
        return reader.read().then(function (result) {
          if (result.done) controller.close();
          else {
            counter.bytes += result.value.length;
            controller.enqueue(result.value);
          }
        });
      },
      cancel: function (reason) {
        return reader.cancel(reason);
      }
    });
  }

  // Moves the chunks of `stream` (a ReadableStream of Uint8Array) into
  // `reader`, calling onChunk(bytesSoFar) after each chunk, bytes counted as
  // they come from the stream. A stream that begins with gzip's magic
  // number is decompressed (DecompressionStream) on the way, and what it
  // holds is chosen for again. Resolves with the number of bytes read;
  // rejects on the first failure of the stream or of the reader. When the
  // AbortSignal fires, the stream is cancelled at once, nothing more
  // reaches the reader and the promise resolves with null. options.gzip:
  // false reads gzip bytes as they are (the tail of a growing file).
  function pump(stream, reader, onChunk, signal, options) {
    return pumpInto(stream, reader, onChunk, signal, options, null);
  }

  // failed(err): what a failure of the stream itself is reported as.
  function pumpInto(stream, reader, onChunk, signal, options, failed) {
    var gzip = !options || options.gzip !== false;
    var counter = { bytes: 0 };
    return new Promise(function (resolve, reject) {
      var source;
      var settled = false;
      function quiet() {}
      function stop() {
        if (source) source.cancel().catch(quiet);
      }
      function finish(settle, value) {
        if (settled) return;
        settled = true;
        if (signal) signal.removeEventListener("abort", stop);
        settle(value);
      }
      try {
        source = stream.getReader();
      } catch (err) {
        reject(err);
        return;
      }
      if (signal) {
        if (signal.aborted) stop();
        else signal.addEventListener("abort", stop);
      }
      var head = [];
      var headBytes = 0;
      var deciding = gzip;
      var pending; // a promise the reader's last push asked to wait for

      // Hands a chunk on; returns a promise to wait for when the reader
      // is behind.
      function feed(bytes) {
        var wait = reader.push(bytes);
        if (onChunk) onChunk(counter.bytes);
        return wait;
      }

      // The first two bytes tell whether the stream is gzip.
      function decide() {
        deciding = false;
        var first = joined(head, headBytes);
        if (!isGzip(first)) {
          if (first.length) pending = feed(first);
          return false;
        }
        if (typeof DecompressionStream !== "function")
          throw new Error("this browser cannot decompress gzip files (no DecompressionStream)");
        // The decompressed bytes are read as a stream of their own, with
        // progress told in the bytes read from this one.
        var inflated = rejoin([first], source, counter).pipeThrough(
          new DecompressionStream("gzip")
        );
        var progress =
          onChunk &&
          function () {
            onChunk(counter.bytes);
          };
        pumpInto(inflated, reader, progress, signal, options, gzipError).then(
          function (read) {
            finish(resolve, read === null ? null : counter.bytes);
          },
          function (err) {
            finish(reject, err);
          }
        );
        return true;
      }

      function step() {
        source.read().then(
          function (result) {
            if (signal && signal.aborted) {
              finish(resolve, null);
              return;
            }
            try {
              if (result.done) {
                if (deciding && decide()) return;
                if (pending) pending.catch(quiet); // the reader tells its failure when settled
                finish(resolve, counter.bytes);
                return;
              }
              counter.bytes += result.value.length;
              if (deciding) {
                head.push(result.value);
                headBytes += result.value.length;
                if (headBytes >= 2 && decide()) return;
              } else pending = feed(result.value);
            } catch (err) {
              source.cancel(err).catch(quiet);
              finish(reject, err);
              return;
            }
            if (!pending) {
              step();
              return;
            }
            var wait = pending;
            pending = undefined;
            wait.then(step, function (err) {
              source.cancel(err).catch(quiet);
              finish(reject, err);
            });
          },
          function (err) {
            finish(reject, failed ? failed(err) : err);
          }
        );
      }
      step();
    });
  }

  // Reads a file (a Blob) into `reader`, as pump() reads a stream of its
  // bytes: a record file that a worker reads (a reader made with
  // options.worker) is read from the file by the worker itself, so that
  // its bytes never pass through the page's main thread. The first bytes
  // are read here, to choose by.
  function pumpFile(file, reader, onChunk, signal) {
    if (!reader.readBlob || file.size <= CHOICE_LINE_BYTES)
      return pump(file.stream(), reader, onChunk, signal);
    return file
      .slice(0, CHOICE_LINE_BYTES)
      .arrayBuffer()
      .then(function (buffer) {
        var head = new Uint8Array(buffer);
        if (signal && signal.aborted) return null;
        if (isGzip(head)) return pump(file.stream(), reader, onChunk, signal);
        var wait = reader.push(head);
        if (onChunk) onChunk(head.length);
        return Promise.resolve(wait).then(function () {
          if (signal && signal.aborted) return null;
          var rest = reader.readBlob(file, head.length, onChunk);
          return rest ? rest.then(pushRest) : pushRest(false);
        });
        // The rest of the file pushed from here, unless the worker read it.
        function pushRest(read) {
          if (read !== false) return read;
          var progress =
            onChunk &&
            function (bytes) {
              onChunk(head.length + bytes);
            };
          return pump(file.slice(head.length).stream(), reader, progress, signal, {
            gzip: false
          }).then(function (bytes) {
            return bytes === null ? null : head.length + bytes;
          });
        }
      });
  }

  function gzipError(err) {
    return new Error(
      "the gzip-compressed data is damaged or cut short (" + (err && err.message) + ")"
    );
  }

  ns.sources = {
    choose: choose,
    isGzip: isGzip,
    createReader: createReader,
    pump: pump,
    pumpFile: pumpFile
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
