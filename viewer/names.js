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

  function createNameStore() {
    var texts = []; // the joined texts of full chunks
    var starts = []; // per chunk: Int32Array of each name's offset in its text, and the end
    var open = []; // the names of the open chunk
    var openText = null; // its text once asked for, until the next name
    var odd = null; // id -> name as given, for the few names that hold a NUL
    var count = 0;

    function seal() {
      var text = SEP + open.join(SEP) + SEP;
      var at = new Int32Array(open.length + 1);
      var offset = 1;
      for (var i = 0; i < open.length; i++) {
        at[i] = offset;
        offset += open[i].length + 1;
      }
      at[open.length] = offset;
      return { text: text, starts: at };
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
      // The name as the find text holds it (without NULs).
      searchable: function (id) {
        var c = id >>> 16;
        if (c === texts.length) return open[id & (CHUNK - 1)];
        return texts[c].slice(starts[c][id & (CHUNK - 1)], starts[c][(id & (CHUNK - 1)) + 1] - 1);
      },
      // Calls visit(text, starts, firstId) for every chunk in order: names
      // firstId + i lie in text from starts[i] to starts[i + 1] - 1.
      eachText: function (visit) {
        for (var c = 0; c < texts.length; c++) visit(texts[c], starts[c], c * CHUNK);
        if (open.length) {
          if (!openText) openText = seal();
          visit(openText.text, openText.starts, texts.length * CHUNK);
        }
      }
    };
    return store;
  }

  ns.names = { SEP: SEP, CHUNK: CHUNK, createNameStore: createNameStore };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
