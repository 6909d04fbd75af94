// File names pooled in one store: name k is the k-th name added. Names are
// kept in texts of up to CHUNK names each, every name between two NULs
// (which no name holds), so that a find searches a whole scan with a few
// passes of one regular expression instead of one test per name, and a
// million names cost a few strings rather than a million. The last text is
// still open: its names wait in an array until it is full, and its text is
// joined when first asked for. Nothing here touches the page.
(function (ns) {
  "use strict";

  var SEP = "\u0000";
  var CHUNK = 1 << 16; // names per text
  var ASCII = /^[\x00-\x7f]*$/;

  // The characters a name holds, for a find of one character: bit
  // MARKED.indexOf(c) of a name's mark is set when the name holds c (a
  // letter in either case).
  var MARKED = "abcdefghijklmnopqrstuvwxyz._- ";
  var BIT = new Int8Array(128).fill(-1);
  for (var b = 0; b < MARKED.length; b++) BIT[MARKED.charCodeAt(b)] = b;

  // The marks of the names in a lower-cased ASCII text of n names.
  function charMarks(lower, n) {
    var marks = new Uint32Array(n);
    var k = 0;
    var mark = 0;
    for (var i = 1; i < lower.length; i++) {
      var c = lower.charCodeAt(i);
      if (c === 0) {
        marks[k++] = mark;
        mark = 0;
      } else if (BIT[c] >= 0) mark |= 1 << BIT[c];
    }
    return marks;
  }

  // options.searchable: false to keep no lower-cased texts and marks.
  function createNameStore(options) {
    var searchable = !options || options.searchable !== false;
    var texts = []; // the joined texts of full chunks
    var lowers = []; // the same lower-cased, or null for a text beyond ASCII
    var marks = []; // per name of such a text, the characters it holds (charMarks)
    var starts = []; // per chunk: Int32Array of each name's offset in its text, and the end
    var open = []; // the names of the open chunk
    var openText = null; // its text once asked for, until the next name
    var odd = null; // id -> name as given, for the few names that hold a NUL
    var count = 0;

    function seal() {
      // Joined in one step: a text made by + would be searched many times
      // slower, the regular expression flattening it again at every call.
      var text = ["", open.join(SEP), ""].join(SEP);
      var at = new Int32Array(open.length + 1);
      var offset = 1;
      for (var i = 0; i < open.length; i++) {
        at[i] = offset;
        offset += open[i].length + 1;
      }
      at[open.length] = offset;
      // A text of ASCII names is kept lower-cased too, which a find of
      // ASCII patterns searches with case (many times faster than without):
      // no other character of a name folds to an ASCII letter there.
      var lower = searchable && ASCII.test(text) ? text.toLowerCase() : null;
      return {
        text: text,
        starts: at,
        lower: lower,
        marks: lower && charMarks(lower, open.length)
      };
    }

    var store = {
      get count() {
        return count;
      },
      // Adds a name; returns its number.
      add: function (name) {
        if (name.indexOf(SEP) >= 0) {
          if (!odd) odd = new Map();
          odd.set(count, name);
          name = name.replace(/\u0000/g, "");
        }
        open.push(name);
        openText = null;
        if (open.length === CHUNK) {
          var sealed = seal();
          texts.push(sealed.text);
          starts.push(sealed.starts);
          lowers.push(sealed.lower);
          marks.push(sealed.marks);
          open = [];
        }
        return count++;
      },
      get: function (id) {
        if (odd && odd.has(id)) return odd.get(id);
        var c = id >>> 16;
        if (c === texts.length) return open[id & (CHUNK - 1)];
        var at = starts[c];
        var i = id & (CHUNK - 1);
        return texts[c].slice(at[i], at[i + 1] - 1);
      },
      // Calls visit(text, starts, firstId, lower, marks) for every chunk in
      // order: names firstId + i lie in text from starts[i] to
      // starts[i + 1] - 1; lower is the text lower-cased and marks the
      // characters of each name (charMarks) when it is all ASCII, else both
      // are null.
      eachText: function (visit) {
        for (var c = 0; c < texts.length; c++)
          visit(texts[c], starts[c], c * CHUNK, lowers[c], marks[c]);
        if (open.length) {
          if (!openText) openText = seal();
          var o = openText;
          visit(o.text, o.starts, texts.length * CHUNK, o.lower, o.marks);
        }
      }
    };
    return store;
  }

  ns.names = { SEP: SEP, CHUNK: CHUNK, MARKED: MARKED, createNameStore: createNameStore };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
