// Bytes in, records out. A scan file arrives in chunks (sources.js pumps
// them in from whatever gives them); the reader finds its encoding from the
// first bytes, splits lines across chunk boundaries, parses each line as JSON
// and hands on the four record kinds. Nothing here touches the page, so
// that it also runs in a worker (workerreading.js).
(function readingScript(ns) {
  "use strict";

  var MAX_EXACT = Number.MAX_SAFE_INTEGER;

  // How the programs join a directory path and a name: the directory path,
  // then "\" (or "/" on Linux) unless the directory path is empty, ends in
  // a separator or is a bare drive such as "D:", then the name.
  function isSeparator(c) {
    return c === "\\" || c === "/";
  }

  function isBareDrive(path) {
    return path.length === 2 && path[1] === ":" && /[A-Za-z]/.test(path[0]);
  }

  function joinAddsSeparator(dir) {
    return dir.length > 0 && !isSeparator(dir[dir.length - 1]) && !isBareDrive(dir);
  }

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

  // The two record forms that make nearly every line of a scan are read
  // straight from the bytes, exactly as vorlith writes them: a FileRecord or
  // a SubfolderRecord whose strings hold no escape other than "\\" and are
  // valid UTF-8, with a size of at most 15 digits (so that its Number is
  // exact), up to the line feed. A file's name goes to the model as the
  // bytes it is in the input (no string is made of it), its parent's path
  // is made a string only when it differs from the line before. Any other
  // line is decoded and read as JSON.
  function ascii(text) {
    var out = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
    return out;
  }
  var FILE_HEAD = ascii('{"file":"');
  var PARENT_HEAD = ascii('{"parent":"');
  var PARENT_KEY = ascii('","parent":"');
  var SUBFOLDER_KEY = ascii('","subfolder":"');
  var SIZE_KEY = ascii('","totalSize":');

  // Whether bytes[at...] begins with `part`.
  function startsWith(bytes, at, part) {
    if (at + part.length > bytes.length) return false;
    for (var i = 0; i < part.length; i++) if (bytes[at + i] !== part[i]) return false;
    return true;
  }

  // Whether the bytes [from, to) are valid UTF-8 (no overlong forms, no
  // surrogates, nothing past U+10FFFF), which decodes without a
  // replacement character.
  function isUtf8(bytes, from, to) {
    for (var i = from; i < to;) {
      var c = bytes[i];
      if (c < 0x80) {
        i++;
        continue;
      }
      var n =
        c >= 0xc2 && c <= 0xdf ? 1 : c >= 0xe0 && c <= 0xef ? 2 : c >= 0xf0 && c <= 0xf4 ? 3 : 0;
      if (!n || i + n >= to) return false;
      var c1 = bytes[i + 1];
      if (
        (c === 0xe0 && c1 < 0xa0) ||
        (c === 0xed && c1 > 0x9f) ||
        (c === 0xf0 && c1 < 0x90) ||
        (c === 0xf4 && c1 > 0x8f)
      )
        return false;
      for (var k = 1; k <= n; k++) if ((bytes[i + k] & 0xc0) !== 0x80) return false;
      i += n + 1;
    }
    return true;
  }

  // The text of UTF-8 bytes [from, to); `ascii` when all are below 0x80,
  // which a short text is made from here many times faster than a
  // TextDecoder makes it.
  var decoder = new TextDecoder();
  function stringOf(bytes, from, to, ascii) {
    if (ascii && to - from <= 1024)
      return String.fromCharCode.apply(null, bytes.subarray(from, to));
    return decoder.decode(bytes.subarray(from, to));
  }

  function bytesEqual(a, from, b, bFrom, length) {
    for (var i = 0; i < length; i++) if (a[from + i] !== b[bFrom + i]) return false;
    return true;
  }

  function isAscii(bytes, from, to) {
    for (var i = from; i < to; i++) if (bytes[i] > 127) return false;
    return true;
  }

  // The text of a string's bytes [from, to) as a line holds them, its "\\"
  // escapes (when `escaped`) read as the one backslash each stands for;
  // `high`: some byte is above 0x7f.
  var unescaped = new Uint8Array(256);
  function textOf(bytes, from, to, escaped, high) {
    if (!escaped) return stringOf(bytes, from, to, !high);
    if (to - from > unescaped.length) unescaped = new Uint8Array(2 * (to - from));
    var n = 0;
    for (var i = from; i < to; i++) {
      var c = bytes[i];
      unescaped[n++] = c;
      if (c === 92) i++;
    }
    return stringOf(unescaped, 0, n, !high);
  }

  // joinAddsSeparator for a path given as the bytes [0, n) a line holds it
  // in: a backslash ends such bytes only as the second of its escape, and
  // no byte of a longer UTF-8 sequence is a separator or a colon.
  function bytesJoinAddSeparator(bytes, n) {
    if (!n) return false;
    var last = bytes[n - 1];
    if (last === 47 || last === 92) return false;
    var c = bytes[0] | 32;
    return !(n === 2 && bytes[1] === 58 && c >= 97 && c <= 122);
  }

  function hasByte(bytes, from, to, c) {
    for (var i = from; i < to; i++) if (bytes[i] === c) return true;
    return false;
  }

  // Where records go: onRecord.entries when the receiver takes records
  // already split (model.js), else one record object each. Entries with
  // pathOf(bytes, from, to, escaped, high) name each folder path by what
  // that gives for the path's bytes in the line (as textOf reads them),
  // in place of its text, wherever their functions take a path.
  function entriesFor(onRecord) {
    var decoder = new TextDecoder();
    if (onRecord.entries) return onRecord.entries;
    var entries = {
      file: function (parent, name, size, exact, join, path) {
        onRecord({
          kind: "file",
          path: path !== null ? path : parent + join + name,
          parent: parent,
          size: size,
          exact: exact
        });
      },
      fileBytes: function (parent, bytes, from, to, size, join) {
        entries.file(parent, decoder.decode(bytes.subarray(from, to)), size, null, join, null);
      },
      folder: function (path, parent, size, exact) {
        onRecord({ kind: "folder", path: path, parent: parent, size: size, exact: exact });
      }
    };
    return entries;
  }

  // A reader for one file. onRecord(record) is called for every record in
  // file order. push() takes the next chunk of bytes, finish() says that no
  // more bytes follow for now (the last line may lack its line feed).
  // options.within: the bytes are a stretch of whole lines from inside a
  // UTF-8 file, whose first bytes are no byte-order mark to look for.
  function createReader(onRecord, options) {
    var rest = []; // the bytes after the last line feed seen so far, in pieces
    var restBytes = 0;
    var stats = newStats();
    var bytesIn = createByteDecoding(stats, !!(options && options.within));
    var entries = entriesFor(onRecord);
    var lineDecoder = new TextDecoder();
    // The parent of the last FileRecord, as written (its bytes) and as the
    // entries name it: most records name the same parent as the one before.
    var pathOf = entries.pathOf || null;
    var rawParent = new Uint8Array(256);
    var rawParentLength = -1;
    var parent = null;
    var parentText = null; // its text, once made
    var parentEscaped = false;
    var parentHigh = false;
    var parentJoins = false; // whether a name is joined to it with a separator
    // What the last string read held, and the last size read.
    var stringHigh = false; // a byte above 0x7f
    var stringEscaped = false; // a "\\"
    var sizeRead = 0;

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

    // Where the string that begins at `at` ends (its closing quote), or -1
    // when it holds a control byte or an escape other than "\\", or is cut
    // by the end of the bytes. Sets stringHigh and stringEscaped.
    function stringEnd(bytes, at) {
      stringHigh = false;
      stringEscaped = false;
      for (var n = bytes.length; at < n; at++) {
        var c = bytes[at];
        if (c === 34) return at;
        if (c < 32) return -1;
        if (c === 92) {
          if (bytes[at + 1] !== 92) return -1;
          stringEscaped = true;
          at++;
        } else if (c > 127) stringHigh = true;
      }
      return -1;
    }

    // The end of a line that goes on from `at` with a size and "}": just
    // past its line feed, or -1. Sets sizeRead.
    function sizeEnd(bytes, at) {
      var c = bytes[at];
      var value = c - 48;
      if (c === 48) at++;
      else if (c >= 49 && c <= 57) {
        var end = Math.min(at + 15, bytes.length);
        for (at++; at < end && (c = bytes[at]) >= 48 && c <= 57; at++)
          value = value * 10 + (c - 48);
      } else return -1;
      if (bytes[at] !== 125) return -1;
      if (bytes[++at] === 13) at++;
      if (bytes[at] !== 10) return -1;
      sizeRead = value;
      return at + 1;
    }

    var text = textOf;

    // A folder path's bytes as the entries name it.
    function pathAt(bytes, from, to, escaped, high) {
      return pathOf ? pathOf(bytes, from, to, escaped, high) : text(bytes, from, to, escaped, high);
    }

    function parentString() {
      if (parentText === null)
        parentText = text(rawParent, 0, rawParentLength, parentEscaped, parentHigh);
      return parentText;
    }

    function sameParent(bytes, from, to) {
      return (
        to - from === rawParentLength && bytesEqual(bytes, from, rawParent, 0, rawParentLength)
      );
    }

    function keepParent(bytes, from, to, escaped, high) {
      var n = to - from;
      if (n > rawParent.length) rawParent = new Uint8Array(2 * n);
      for (var i = 0; i < n; i++) rawParent[i] = bytes[from + i];
      rawParentLength = n;
      parentEscaped = escaped;
      parentHigh = high;
      parentText = null;
      parent = pathAt(rawParent, 0, n, escaped, high);
      parentJoins = bytesJoinAddSeparator(rawParent, n);
    }

    // A FileRecord from `at`: the end of its line, or -1 when it is to be
    // read as JSON.
    function fileLine(bytes, at) {
      var path = at + FILE_HEAD.length;
      var end = parentJoins ? sameParentFileLine(bytes, path) : -1;
      return end >= 0 ? end : anyFileLine(bytes, path);
    }

    // A FileRecord whose parent is the last one's, its path that parent's
    // joined with the name: the parent's bytes are compared, not read
    // again. The end of its line, or -1 when it is not such a line.
    function sameParentFileLine(bytes, path) {
      var length = rawParentLength;
      if (!bytesEqual(bytes, path, rawParent, 0, length)) return -1;
      var s = path + length;
      var c = bytes[s];
      var name = c === 47 ? s + 1 : c === 92 && bytes[s + 1] === 92 ? s + 2 : -1;
      if (name < 0) return -1;
      var nameEnd = stringEnd(bytes, name);
      if (nameEnd - path <= length + 1 || !startsWith(bytes, nameEnd, PARENT_KEY)) return -1;
      var up = nameEnd + PARENT_KEY.length;
      if (!bytesEqual(bytes, up, rawParent, 0, length) || !startsWith(bytes, up + length, SIZE_KEY))
        return -1;
      var end = sizeEnd(bytes, up + length + SIZE_KEY.length);
      if (end < 0 || (stringHigh && !isUtf8(bytes, name, nameEnd))) return -1;
      var join = c === 47 ? "/" : "\\";
      if (stringEscaped)
        entries.file(
          parent,
          text(bytes, name, nameEnd, true, stringHigh),
          sizeRead,
          null,
          join,
          null
        );
      else entries.fileBytes(parent, bytes, name, nameEnd, sizeRead, join, !stringHigh);
      return end;
    }

    function anyFileLine(bytes, path) {
      var pathEnd = stringEnd(bytes, path);
      if (pathEnd < 0) return -1;
      var pathHigh = stringHigh;
      var pathEscaped = stringEscaped;
      if (!startsWith(bytes, pathEnd, PARENT_KEY)) return -1;
      var up = pathEnd + PARENT_KEY.length;
      var upEnd = stringEnd(bytes, up);
      if (upEnd < 0 || !startsWith(bytes, upEnd, SIZE_KEY)) return -1;
      var end = sizeEnd(bytes, upEnd + SIZE_KEY.length);
      if (end < 0) return -1;
      if (pathHigh && !isUtf8(bytes, path, pathEnd)) return -1;
      if (!sameParent(bytes, up, upEnd)) {
        if (stringHigh && !isUtf8(bytes, up, upEnd)) return -1;
        keepParent(bytes, up, upEnd, stringEscaped, stringHigh);
      }
      var length = upEnd - up;
      if (
        parentJoins &&
        pathEnd - path > length + 1 &&
        bytesEqual(bytes, path, bytes, up, length)
      ) {
        var s = path + length;
        var c = bytes[s];
        var join = c === 47 ? "/" : c === 92 && bytes[s + 1] === 92 ? "\\" : null;
        if (join) {
          var name = s + (c === 47 ? 1 : 2);
          if (!pathEscaped || !hasByte(bytes, name, pathEnd, 92))
            entries.fileBytes(
              parent,
              bytes,
              name,
              pathEnd,
              sizeRead,
              join,
              !pathHigh || isAscii(bytes, name, pathEnd)
            );
          else
            entries.file(
              parent,
              text(bytes, name, pathEnd, true, pathHigh),
              sizeRead,
              null,
              join,
              null
            );
          return end;
        }
      }
      onRecord({
        kind: "file",
        path: text(bytes, path, pathEnd, pathEscaped, pathHigh),
        parent: parentString(),
        size: sizeRead,
        exact: null
      });
      return end;
    }

    // A SubfolderRecord from `at`, as fileLine.
    function folderLine(bytes, at) {
      var up = at + PARENT_HEAD.length;
      var upEnd = stringEnd(bytes, up);
      if (upEnd < 0 || (stringHigh && !isUtf8(bytes, up, upEnd))) return -1;
      var upEscaped = stringEscaped;
      var upHigh = stringHigh;
      if (!startsWith(bytes, upEnd, SUBFOLDER_KEY)) return -1;
      var path = upEnd + SUBFOLDER_KEY.length;
      var pathEnd = stringEnd(bytes, path);
      if (pathEnd < 0 || (stringHigh && !isUtf8(bytes, path, pathEnd))) return -1;
      if (!startsWith(bytes, pathEnd, SIZE_KEY)) return -1;
      var end = sizeEnd(bytes, pathEnd + SIZE_KEY.length);
      if (end < 0) return -1;
      entries.folder(
        pathAt(bytes, path, pathEnd, stringEscaped, stringHigh),
        pathAt(bytes, up, upEnd, upEscaped, upHigh),
        sizeRead,
        null,
        false
      );
      return end;
    }

    // Reads the lines of `bytes` from `at` on; returns where their last,
    // unfinished line begins.
    function scan(bytes, at) {
      var n = bytes.length;
      while (at < n) {
        var end = -1;
        if (bytes[at] === 123) {
          if (bytes[at + 2] === 102 && startsWith(bytes, at, FILE_HEAD)) end = fileLine(bytes, at);
          else if (startsWith(bytes, at, PARENT_HEAD)) end = folderLine(bytes, at);
        }
        if (end >= 0) {
          stats.lines++;
          stats.records++;
          stats.completeAtEnd = 0;
          at = end;
          continue;
        }
        var nl = bytes.indexOf(10, at);
        if (nl < 0) return at;
        handleLine(lineDecoder.decode(bytes.subarray(at, nl)));
        at = nl + 1;
      }
      return n;
    }

    // The line cut by the chunk's edge is finished apart, joined from its
    // pieces once its line feed has come.
    function handleBytes(bytes) {
      if (!bytes.length) return;
      var from = 0;
      if (restBytes) {
        var nl = bytes.indexOf(10);
        if (nl < 0) {
          rest.push(bytes.slice());
          restBytes += bytes.length;
          return;
        }
        rest.push(bytes.subarray(0, nl + 1));
        var line = joinedBytes(rest, restBytes + nl + 1);
        rest = [];
        restBytes = 0;
        scan(line, 0);
        from = nl + 1;
      }
      var end = scan(bytes, from);
      if (end < bytes.length) {
        rest.push(bytes.slice(end));
        restBytes = bytes.length - end;
      }
    }

    var reader = {
      stats: stats,
      push: function (bytes) {
        handleBytes(bytesIn.decode(bytes));
      },
      // Starts over on other input, as a new reader with these options
      // would: a reader that has read much before reads faster than a new
      // one, its code being made for what it reads.
      restart: function (again) {
        rest = [];
        restBytes = 0;
        reader.stats = stats = newStats();
        bytesIn = createByteDecoding(stats, !!(again && again.within));
        rawParentLength = -1;
        parent = null;
        parentText = null;
        parentJoins = false;
      },
      // Ends the current stretch of input: what follows the last line feed
      // is taken as a line only when final is true (end of file for good);
      // a file that is still growing keeps it for the next chunk.
      finish: function (final) {
        var held = bytesIn.flushHead();
        if (held !== null) handleBytes(held);
        if (final) {
          var last = bytesIn.end();
          if (last !== null) handleBytes(last);
          if (restBytes) {
            var line = joinedBytes(rest, restBytes);
            rest = [];
            restBytes = 0;
            handleLine(lineDecoder.decode(line));
          }
        }
      }
    };
    return reader;
  }

  // What a reader counts as it goes, before it has read anything.
  function newStats() {
    return {
      encoding: null,
      bytes: 0,
      lines: 0,
      records: 0,
      unreadable: 0,
      unreadableSamples: [],
      completeAtEnd: 0, // completion records after the last other line
      lastProgress: null
    };
  }

  function joinedBytes(pieces, length) {
    var out = new Uint8Array(length);
    var at = 0;
    for (var i = 0; i < pieces.length; i++) {
      out.set(pieces[i], at);
      at += pieces[i].length;
    }
    return out;
  }

  // Bytes in, UTF-8 bytes out: the byte-order mark taken off, a UTF-16 file
  // turned into UTF-8 as it comes. Keeps stats.bytes and stats.encoding up
  // to date, as createTextDecoding does; `within`: the bytes come from
  // inside a UTF-8 file and are passed on as they are.
  function createByteDecoding(stats, within) {
    var started = within;
    var head = null; // first bytes kept until the encoding is known
    var utf16 = null; // the decoder of a UTF-16 file
    var encoder = new TextEncoder();

    function start(bytes) {
      var enc = detectEncoding(bytes);
      stats.encoding = enc.name.toUpperCase() + (enc.bomLength ? " with a byte-order mark" : "");
      started = true;
      if (enc.name !== "utf-8") utf16 = new TextDecoder(enc.name, { ignoreBOM: true });
      return convert(bytes.subarray(enc.bomLength));
    }

    function convert(bytes) {
      return utf16 ? encoder.encode(utf16.decode(bytes, { stream: true })) : bytes;
    }

    return {
      // The UTF-8 bytes of the next chunk; none while the encoding is not known yet.
      decode: function (bytes) {
        stats.bytes += bytes.length;
        if (started) return convert(bytes);
        if (head) {
          var joined = new Uint8Array(head.length + bytes.length);
          joined.set(head);
          joined.set(bytes, head.length);
          bytes = joined;
          head = null;
        }
        if (bytes.length < 3) {
          head = bytes.slice();
          return bytes.subarray(0, 0);
        }
        return start(bytes);
      },
      // The bytes of a head still held back for want of more, or null.
      flushHead: function () {
        if (started || !head) return null;
        var bytes = head;
        head = null;
        return start(bytes);
      },
      // The last bytes at the end of the input, or null.
      end: function () {
        return utf16 ? encoder.encode(utf16.decode()) : null;
      }
    };
  }

  // A 32-bit hash of a text's UTF-16 code units (FNV-1a), which a worker
  // sends with each folder path it reads so that the page need not work it
  // out again (model.js).
  function hashOfText(text) {
    var h = -2128831035;
    for (var i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619);
    return h;
  }

  ns.reading = {
    script: readingScript,
    hashOfText: hashOfText,
    newStats: newStats,
    isSeparator: isSeparator,
    joinAddsSeparator: joinAddsSeparator,
    entriesFor: entriesFor,
    stringOf: stringOf,
    textOf: textOf,
    detectEncoding: detectEncoding,
    createTextDecoding: createTextDecoding,
    classify: classify,
    createReader: createReader
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
