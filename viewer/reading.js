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

  // The two record forms that make nearly every line of a scan, exactly as
  // vorlith writes them: a FileRecord or a SubfolderRecord with its size of
  // at most 15 digits (so that its Number is exact), up to the line feed.
  // The pattern takes a string up to the next quote; unescape() then takes
  // it only when its one escape is "\\". Any other line is read as JSON.
  var STRING = '([^"\\x00-\\x1f]*)';
  var ENTRY = new RegExp(
    '\\{"(?:file":"' +
      STRING +
      '","parent":"' +
      STRING +
      '|parent":"' +
      STRING +
      '","subfolder":"' +
      STRING +
      ')","totalSize":(0|[1-9][0-9]{0,14})\\}\\r?\\n',
    "y"
  );

  // A string's text from its JSON form, or null when it holds any escape
  // other than "\\".
  function unescape(raw) {
    if (raw.indexOf("\\") < 0) return raw;
    var text = raw.replace(/\\\\/g, "\\");
    return raw.length - text.length === countOf(text, "\\") ? text : null;
  }

  function countOf(text, c) {
    var n = 0;
    for (var i = text.indexOf(c); i >= 0; i = text.indexOf(c, i + 1)) n++;
    return n;
  }

  // Where records go: onRecord.entries when the receiver takes records
  // already split (model.js), else one record object each.
  function entriesFor(onRecord) {
    if (onRecord.entries) return onRecord.entries;
    return {
      file: function (parent, name, size, exact, join, path) {
        onRecord({
          kind: "file",
          path: path !== null ? path : parent + join + name,
          parent: parent,
          size: size,
          exact: exact
        });
      },
      folder: function (path, parent, size, exact) {
        onRecord({ kind: "folder", path: path, parent: parent, size: size, exact: exact });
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
    var entries = entriesFor(onRecord);
    var entry = new RegExp(ENTRY.source, "y");
    // The parent of the last FileRecord, as written and as read: most
    // records name the same parent as the one before.
    var rawParent = null;
    var parent = null;
    var parentJoins = false; // whether a name is joined to it with a separator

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

    // A FileRecord read by the pattern: its name is what follows the
    // parent's path and the separator, when the path is so joined. False
    // when the line is to be read as JSON.
    function file(rawPath, raw, size) {
      if (raw !== rawParent) {
        var text = unescape(raw);
        if (text === null) return false;
        rawParent = raw;
        parent = text;
        parentJoins = ns.model.joinAddsSeparator(parent);
      }
      var at = raw.length;
      var path = null;
      if (parentJoins && rawPath.length > at + 1 && rawPath.lastIndexOf(raw, 0) === 0) {
        var c = rawPath.charCodeAt(at);
        var join = c === 47 ? "/" : c === 92 && rawPath.charCodeAt(at + 1) === 92 ? "\\" : null;
        var name =
          join && rawPath.length > at + join.length
            ? unescape(rawPath.slice(at + join.length * (c === 47 ? 1 : 2)))
            : null;
        if (name !== null) {
          entries.file(parent, name, size, null, join, null);
          return true;
        }
      }
      path = unescape(rawPath);
      if (path === null) return false;
      onRecord({ kind: "file", path: path, parent: parent, size: size, exact: null });
      return true;
    }

    function folder(rawPath, raw, size) {
      var path = unescape(rawPath);
      var up = unescape(raw);
      if (path === null || up === null) return false;
      entries.folder(path, up, size, null, false);
      return true;
    }

    // Reads the lines of text from `start` on; returns where the text's
    // last, unfinished line begins.
    function scan(text, start) {
      var n = text.length;
      for (;;) {
        entry.lastIndex = start;
        var m = entry.exec(text);
        if (m) {
          start = entry.lastIndex;
          if (m[1] !== undefined ? file(m[1], m[2], +m[5]) : folder(m[4], m[3], +m[5])) {
            stats.lines++;
            stats.records++;
            stats.completeAtEnd = 0;
          } else handleLine(m[0].slice(0, m[0].indexOf("\n")));
          continue;
        }
        if (start >= n) return n;
        var end = text.indexOf("\n", start);
        if (end < 0) return start;
        handleLine(text.slice(start, end));
        start = end + 1;
      }
    }

    // The line cut by the chunk's edge is finished apart: the pattern runs
    // many times faster over a chunk's own text than over one joined to
    // what came before.
    function handleText(text) {
      var from = 0;
      if (rest) {
        var nl = text.indexOf("\n");
        if (nl < 0) {
          rest += text;
          return;
        }
        scan(rest + text.slice(0, nl + 1), 0);
        from = nl + 1;
      }
      rest = text.slice(scan(text, from));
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
