// Bytes in, records out. A scan file arrives in chunks (sources.js pumps
// them in from whatever gives them); the reader finds its encoding from the
// first bytes, splits lines across chunk boundaries, parses each line as JSON
// and hands on the four record kinds. Nothing here touches the page.
(function (ns) {
  "use strict";

  var MAX_EXACT = Number.MAX_SAFE_INTEGER;
  var MAX_SIZE_TEXT = "18446744073709551615"; // the largest size a record can carry: 2^64 - 1
  var TWO_TO_64 = 18446744073709551616; // as a Number; every Number below it is a possible size

  // Windows PowerShell 5's ">" rewrites the output as UTF-16LE with a
  // byte-order mark; editors sometimes add a UTF-8 mark. vorlith itself
  // writes plain UTF-8.
  function detectEncoding(head) {
    if (head.length >= 2 && head[0] === 0xff && head[1] === 0xfe)
      return { name: "utf-16le", bomLength: 2 };
    if (head.length >= 2 && head[0] === 0xfe && head[1] === 0xff)
      return { name: "utf-16be", bomLength: 2 };
    if (head.length >= 3 && head[0] === 0xef && head[1] === 0xbb && head[2] === 0xbf)
      return { name: "utf-8", bomLength: 3 };
    return { name: "utf-8", bomLength: 0 };
  }

  // A size is a whole number from 0 to 2^64 - 1. The answer is
  // {size, exact}: exact is null, or a BigInt when the Number lost digits;
  // null when the value is no size. JSON numbers above 2^53 lose digits, so
  // such a size is read again from the text, which vorlith ends with
  // "totalSize":<digits>}; spelt otherwise (1.2e19), its Number is taken.
  function sizeOf(line, value) {
    if (typeof value !== "number" || !(value >= 0) || Math.floor(value) !== value) return null; // also NaN, Infinity
    if (value <= MAX_EXACT) return { size: value, exact: null };
    var match = /"totalSize":(\d+)\}\s*$/.exec(line);
    if (match && Number(match[1]) === value) {
      var digits = match[1].replace(/^0+(?=\d)/, "");
      if (
        digits.length > MAX_SIZE_TEXT.length ||
        (digits.length === MAX_SIZE_TEXT.length && digits > MAX_SIZE_TEXT)
      )
        return null;
      return { size: value, exact: typeof BigInt === "function" ? BigInt(digits) : null };
    }
    return value < TWO_TO_64 ? { size: value, exact: null } : null;
  }

  // One line to a record, or null when it is none of the four kinds with
  // values of the right types and ranges: paths are strings, a size is a
  // whole number from 0 to 2^64 - 1, a progress is a finite number.
  function classify(line) {
    var value;
    try {
      value = JSON.parse(line);
    } catch (e) {
      return null;
    }
    if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
    if (
      typeof value.parent === "string" &&
      (typeof value.file === "string" || typeof value.subfolder === "string")
    ) {
      var size = sizeOf(line, value.totalSize);
      if (size && typeof value.file === "string")
        return {
          kind: "file",
          path: value.file,
          parent: value.parent,
          size: size.size,
          exact: size.exact
        };
      if (size)
        return {
          kind: "folder",
          path: value.subfolder,
          parent: value.parent,
          size: size.size,
          exact: size.exact
        };
    }
    if (
      value.status === "progress" &&
      typeof value.progress === "number" &&
      isFinite(value.progress)
    )
      return { kind: "progress", progress: value.progress };
    if (value.status === "complete") return { kind: "complete" };
    return null;
  }

  // Bytes in, text out, in the encoding that the first bytes tell (at least
  // three of them, or all there are when the input ends first). Keeps
  // stats.bytes and stats.encoding up to date.
  function createTextDecoding(stats) {
    var decoder = null;
    var head = null; // first bytes kept until the encoding is known

    function start(bytes) {
      var enc = detectEncoding(bytes);
      stats.encoding = enc.name.toUpperCase() + (enc.bomLength ? " with a byte-order mark" : "");
      decoder = new TextDecoder(enc.name, { ignoreBOM: true });
      return bytes.subarray(enc.bomLength);
    }

    return {
      // The text of the next chunk; "" while the encoding is not known yet.
      decode: function (bytes) {
        stats.bytes += bytes.length;
        if (!decoder) {
          if (head) {
            var joined = new Uint8Array(head.length + bytes.length);
            joined.set(head);
            joined.set(bytes, head.length);
            bytes = joined;
            head = null;
          }
          if (bytes.length < 3) {
            head = bytes;
            return "";
          }
          bytes = start(bytes);
        }
        return decoder.decode(bytes, { stream: true });
      },
      // The text of first bytes still held back for want of more, or null.
      flushHead: function () {
        if (decoder || !head) return null;
        var bytes = start(head);
        head = null;
        return decoder.decode(bytes, { stream: true });
      },
      // The decoder's last text at the end of the input, or null before any.
      end: function () {
        return decoder ? decoder.decode() : null;
      }
    };
  }

  // A reader for one file. onRecord(record) is called for every record in
  // file order. push() takes the next chunk of bytes, finish() says that no
  // more bytes follow for now (the last line may lack its line feed).
  function createReader(onRecord) {
    var rest = ""; // text after the last line feed seen so far
    var stats = {
      encoding: null,
      bytes: 0,
      lines: 0,
      records: 0,
      unreadable: 0,
      unreadableSamples: [],
      completeAtEnd: 0, // completion records after the last other line
      lastProgress: null
    };
    var decoding = createTextDecoding(stats);

    function handleLine(line) {
      if (line.length && line.charCodeAt(line.length - 1) === 13) line = line.slice(0, -1);
      if (line.charCodeAt(0) !== 123 && !line.trim()) return; // a blank line is no record; "{" starts every record
      stats.lines++;
      var record = classify(line);
      if (!record) {
        stats.unreadable++;
        stats.completeAtEnd = 0;
        if (stats.unreadableSamples.length < 5)
          stats.unreadableSamples.push({ line: stats.lines, text: line.slice(0, 200) });
        return;
      }
      stats.records++;
      if (record.kind === "complete") stats.completeAtEnd++;
      else stats.completeAtEnd = 0;
      if (record.kind === "progress") stats.lastProgress = record.progress;
      onRecord(record);
    }

    function handleText(text) {
      var start = 0;
      var text2 = rest ? rest + text : text;
      rest = "";
      for (;;) {
        var end = text2.indexOf("\n", start);
        if (end < 0) break;
        handleLine(text2.slice(start, end));
        start = end + 1;
      }
      rest = text2.slice(start);
    }

    return {
      stats: stats,
      push: function (bytes) {
        handleText(decoding.decode(bytes));
      },
      // Ends the current stretch of input: what follows the last line feed
      // is taken as a line only when final is true (end of file for good);
      // a file that is still growing keeps it for the next chunk.
      finish: function (final) {
        var held = decoding.flushHead();
        if (held !== null) handleText(held);
        if (final) {
          var last = decoding.end();
          if (last !== null) handleText(last);
          if (rest) {
            var last = rest;
            rest = "";
            handleLine(last);
          }
        }
      }
    };
  }

  ns.reading = {
    detectEncoding: detectEncoding,
    createTextDecoding: createTextDecoding,
    classify: classify,
    createReader: createReader
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
