// File names pooled in one store: name k is the k-th name added. Names are
// kept in texts of up to CHUNK names each, every name between two NULs
// (which no name holds), so that a find searches a whole scan with a few
// passes of one regular expression instead of one test per name, and a
// million names cost a few strings rather than a million. The last chunk is
// still open: its names wait as UTF-8 bytes in one growing buffer (a reader
// of bytes copies them there straight from its input, never making a string
// of each), and the chunk is decoded into its text in one call when it is
// full, or when first asked for. A full chunk waits as its bytes too, to
// be decoded when the page has time for it (decodeSome, once a load has
// ended), when a find first searches it, or when many of its names are
// asked for; until then a name asked for is decoded alone. Nothing here
// touches the page.
(function (ns) {
  "use strict";

  var SEP = "\u0000";
  var CHUNK = 1 << 16; // names per text
  var DENSE = 256; // names asked for one by one before their chunk is decoded whole
  var LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?:^|[^\ud800-\udbff])[\udc00-\udfff]/;
  var encoder = new TextEncoder();
  var decoder = new TextDecoder();

  // The characters a name holds, for a find of one character: bit
  // MARKED.indexOf(c) of a name's mark is set when the name holds c (a
  // letter in either case).
  var MARKED = "abcdefghijklmnopqrstuvwxyz._- ";
  var BIT = new Int8Array(128).fill(-1);
  for (var b = 0; b < MARKED.length; b++) BIT[MARKED.charCodeAt(b)] = b;

  // Lower-cases ASCII bytes [0, length) into `into` (A-Z only) and returns
  // each name's marks: the names are the runs between NUL bytes, n of them.
  function lowerAndMark(bytes, length, into, n) {
    var marks = new Uint32Array(n);
    var k = 0;
    var mark = 0;
    into[0] = 0;
    for (var i = 1; i < length; i++) {
      var c = bytes[i];
      if (c >= 65 && c <= 90) c += 32;
      into[i] = c;
      if (c === 0) {
        marks[k++] = mark;
        mark = 0;
      } else if (BIT[c] >= 0) mark |= 1 << BIT[c];
    }
    return marks;
  }

  // The UTF-16 offsets of names whose UTF-8 byte offsets are `at`, in
  // bytes that are valid UTF-8: a 4-byte sequence is two code units, every
  // other sequence one.
  function utf16Offsets(bytes, at, n) {
    var out = new Int32Array(n + 1);
    var units = 0;
    var i = 0;
    for (var k = 0; k <= n; k++) {
      var to = at[k];
      for (; i < to; i++) {
        var c = bytes[i];
        if ((c & 0xc0) !== 0x80) units += c >= 0xf0 ? 2 : 1;
      }
      out[k] = units;
    }
    return out;
  }

  // options.searchable: false to keep no lower-cased texts and marks.
  function createNameStore(options) {
    var searchable = !options || options.searchable !== false;
    var texts = []; // the decoded texts of full chunks
    var lowers = []; // the same lower-cased, or null for a text beyond ASCII
    var marks = []; // per name of such a text, the characters it holds
    var starts = []; // per chunk: Int32Array of each name's offset in its text, and the end
    // Per full chunk not decoded yet: {bytes, at (each name's offset in
    // them, and the end), ascii, asked (names asked for)}; null once decoded.
    var pending = [];
    var undecoded = 0;
    var nextPending = 0; // no chunk before it waits
    // The open chunk: its names' UTF-8 bytes, NUL before and after each.
    var pool = new Uint8Array(1 << 16);
    var used = 1; // pool[0] is the NUL before the first name
    var at = new Int32Array(CHUNK + 1); // where each name of the open chunk begins in pool
    at[0] = used;
    var openCount = 0;
    var openAscii = true;
    var openText = null; // its text once asked for, until the next name
    var lowerBytes = null;
    var odd = null; // id -> name as given, for the few names that a text cannot hold as they are
    var count = 0;

    function room(n) {
      if (used + n + 1 <= pool.length) return;
      var size = pool.length * 2;
      while (size < used + n + 1) size *= 2;
      var next = new Uint8Array(size);
      next.set(pool.subarray(0, used));
      pool = next;
    }

    // The texts of a chunk of n names: its bytes, where each name begins in
    // them and the end (offsets), whether all are ASCII.
    function seal(bytes, offsets, n, ascii) {
      var text = decoder.decode(bytes);
      if (!ascii)
        return { text: text, starts: utf16Offsets(bytes, offsets, n), lower: null, marks: null };
      // A text of ASCII names is kept lower-cased too, which a find of
      // ASCII patterns searches with case (many times faster than without):
      // no other character of a name folds to an ASCII letter there.
      var lower = null;
      var nameMarks = null;
      if (searchable) {
        var length = bytes.length;
        if (!lowerBytes || lowerBytes.length < length)
          lowerBytes = new Uint8Array(Math.max(pool.length, length));
        nameMarks = lowerAndMark(bytes, length, lowerBytes, n);
        lower = decoder.decode(lowerBytes.subarray(0, length));
      }
      return { text: text, starts: offsets, lower: lower, marks: nameMarks };
    }

    function decodeChunk(c) {
      var p = pending[c];
      var sealed = seal(p.bytes, p.at, CHUNK, p.ascii);
      texts[c] = sealed.text;
      starts[c] = sealed.starts;
      lowers[c] = sealed.lower;
      marks[c] = sealed.marks;
      pending[c] = null;
      undecoded--;
    }

    function added() {
      pool[used++] = 0;
      at[++openCount] = used;
      openText = null;
      if (openCount === CHUNK) sealOpen();
      return count++;
    }

    // The open chunk, full, waits as its bytes; a new one opens.
    function sealOpen() {
      pending.push({
        bytes: pool.slice(0, used),
        at: at.slice(0, CHUNK + 1),
        ascii: openAscii,
        asked: 0
      });
      undecoded++;
      texts.push(null);
      starts.push(null);
      lowers.push(null);
      marks.push(null);
      openCount = 0;
      openAscii = true;
      used = 1;
      at[0] = 1;
      // The buffer is kept for the next chunk (memory touched for the
      // first time costs more than the copy), unless a few very long
      // names made it far larger than a chunk of names needs.
      if (pool.length > 1 << 23) pool = new Uint8Array(1 << 16);
    }

    var store = {
      get count() {
        return count;
      },
      // Adds a name; returns its number.
      add: function (name) {
        var n = name.length;
        room(3 * n);
        at[openCount] = used;
        var i = 0;
        for (; i < n; i++) {
          var c = name.charCodeAt(i);
          if (c >= 0x80 || c === 0) break;
          pool[used++] = c;
        }
        if (i < n) {
          used = at[openCount];
          var kept = name;
          if (name.indexOf(SEP) >= 0) kept = name.replace(/\u0000/g, "");
          if (kept !== name || LONE_SURROGATE.test(name)) {
            if (!odd) odd = new Map();
            odd.set(count, name);
          }
          var written = encoder.encodeInto(kept, pool.subarray(used, pool.length - 1)).written;
          for (var j = used; j < used + written && openAscii; j++)
            if (pool[j] >= 0x80) openAscii = false;
          used += written;
        }
        return added();
      },
      // Adds the name that is the UTF-8 bytes [from, to) of `bytes`, which
      // are valid UTF-8 and hold no NUL; `ascii` when all are below 0x80.
      addBytes: function (bytes, from, to, ascii) {
        var n = to - from;
        room(n);
        at[openCount] = used;
        if (n > 24) pool.set(bytes.subarray(from, to), used);
        else for (var i = 0; i < n; i++) pool[used + i] = bytes[from + i];
        used += n;
        if (!ascii) openAscii = false;
        return added();
      },
      // Adds n names that lie one after another in `bytes`, a NUL after
      // each: the first begins at `from`, name i ends at ends[e + step * i];
      // all valid UTF-8 holding no NUL (all ASCII when `ascii`). Their
      // bytes are copied as one piece per chunk.
      addRun: function (bytes, from, ends, e, step, n, ascii) {
        for (var i = 0; i < n;) {
          var take = Math.min(n - i, CHUNK - openCount);
          var to = ends[e + step * (i + take - 1)] + 1; // through the NUL after the last
          room(to - from);
          var shift = used - from;
          at[openCount] = used;
          for (var j = 1; j < take; j++)
            at[openCount + j] = ends[e + step * (i + j - 1)] + 1 + shift;
          pool.set(bytes.subarray(from, to), used);
          used += to - from;
          openCount += take;
          at[openCount] = used;
          if (!ascii) openAscii = false;
          openText = null;
          count += take;
          i += take;
          from = to;
          if (openCount === CHUNK) sealOpen();
        }
      },
      get: function (id) {
        if (odd && odd.has(id)) return odd.get(id);
        var c = id >>> 16;
        var i = id & (CHUNK - 1);
        if (c === texts.length) return decoder.decode(pool.subarray(at[i], at[i + 1] - 1));
        var p = pending[c];
        if (p && ++p.asked <= DENSE) {
          var from = p.at[i];
          var to = p.at[i + 1] - 1;
          if (p.ascii && to - from <= 1024)
            return String.fromCharCode.apply(null, p.bytes.subarray(from, to));
          return decoder.decode(p.bytes.subarray(from, to));
        }
        if (p) decodeChunk(c);
        var s = starts[c];
        return texts[c].slice(s[i], s[i + 1] - 1);
      },
      // Calls visit(text, starts, firstId, lower, marks) for every chunk in
      // order: names firstId + i lie in text from starts[i] to
      // starts[i + 1] - 1; lower is the text lower-cased and marks the
      // characters of each name when it is all ASCII, else both are null.
      eachText: function (visit) {
        for (var c = 0; c < texts.length; c++) {
          if (pending[c]) decodeChunk(c);
          visit(texts[c], starts[c], c * CHUNK, lowers[c], marks[c]);
        }
        if (openCount) {
          if (!openText) {
            at[openCount] = used;
            openText = seal(
              pool.subarray(0, used),
              at.slice(0, openCount + 1),
              openCount,
              openAscii
            );
          }
          var o = openText;
          visit(o.text, o.starts, texts.length * CHUNK, o.lower, o.marks);
        }
      },
      // Decodes the full chunks that wait, until `until` (a time as
      // performance.now() tells it) has passed; tells whether none waits.
      decodeSome: function (until) {
        while (undecoded) {
          while (!pending[nextPending]) nextPending++;
          decodeChunk(nextPending);
          if (performance.now() >= until) break;
        }
        return !undecoded;
      }
    };
    return store;
  }

  ns.names = { SEP: SEP, CHUNK: CHUNK, MARKED: MARKED, createNameStore: createNameStore };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
