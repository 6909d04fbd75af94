// ncdu's JSON export (`ncdu -o`, format version 1), which gdu writes and
// reads too: read into the records the model is built from, and written
// back from a model. Nothing here touches the page.
//
// The file is one JSON array: [1, minor, {metadata}, root], where a folder
// is an array whose first element describes the folder itself, followed by
// its entries: an object for a file (or anything else that is not a
// folder), an array for a subfolder. Names are single components; the root's
// name is its full path. Sizes: "asize" is the apparent size, "dsize" the
// disk usage. Marks: "hlnkc" with "ino" (and the inherited "dev") for a hard
// link, "notreg" for anything but a regular file or folder, "excluded" for
// an entry left out of the scan, "read_error" for one that could not be read.
//
// The page shows files as vorlith records them, so a folder's own entry size
// (which ncdu adds to its totals, and gdu adds as 4096 bytes) is left out,
// and so are entries that are not regular files: totals equal a vorlith
// scan of the same tree.
(function (ns) {
  "use strict";

  var MAX_EXACT = Number.MAX_SAFE_INTEGER;
  var MAX_ENTRY = 1 << 20; // an entry is a name and a few numbers
  var MAX_SIZE_TEXT = "18446744073709551615"; // the largest size: 2^64 - 1
  var TWO_TO_64 = 18446744073709551616; // as a Number

  function separatorFor(rootPath) {
    return /^[A-Za-z]:/.test(rootPath) || /^\\\\/.test(rootPath) ? "\\" : "/";
  }

  function endsInSeparator(text) {
    var last = text[text.length - 1];
    return last === "/" || last === "\\";
  }

  // The separator between a folder's path and the names in it, as the
  // programs join paths: none after a path that ends in a separator, or
  // after a bare drive ("D:"). A subfolder's path ends in its own name.
  function separatorAfter(name, isRoot, sep) {
    if (endsInSeparator(name) || (isRoot && /^[A-Za-z]:$/.test(name))) return "";
    return sep;
  }

  // For a receiver of records that takes no nested tree (model.js does):
  // the tree's entries as records with whole paths.
  function recordsFor(onRecord) {
    var open = new Map(); // folder number -> {path, join, parent}
    var next = 0;
    return {
      folder: function (parent, name, join) {
        var up = open.get(parent);
        open.set(next, {
          path: up ? up.path + up.join + name : name,
          join: join,
          parent: up ? up.path : null
        });
        return next++;
      },
      file: function (folder, name, size, exact, link) {
        var f = open.get(folder);
        var record = {
          kind: "file",
          path: f.path + f.join + name,
          parent: f.path,
          size: size,
          exact: exact
        };
        if (link) record.link = link;
        onRecord(record);
      },
      close: function (folder, size, exact, unreadable) {
        var f = open.get(folder);
        open.delete(folder);
        onRecord({
          kind: "folder",
          path: f.path,
          parent: f.parent,
          size: size,
          exact: exact,
          unreadable: unreadable
        });
      }
    };
  }

  // The index just after the object that opens at text[i] ("{"), or -1
  // when the text ends before it does.
  function objectEnd(text, i) {
    var depth = 0;
    for (var j = i; j < text.length; j++) {
      var c = text.charCodeAt(j);
      if (c === 34) {
        var k = j + 1;
        for (;;) {
          k = text.indexOf('"', k);
          if (k < 0) return -1;
          var b = k - 1;
          while (text.charCodeAt(b) === 92) b--;
          if ((k - 1 - b) % 2 === 0) break; // not escaped
          k++;
        }
        j = k;
      } else if (c === 123) depth++;
      else if (c === 125 && --depth === 0) return j + 1;
    }
    return -1;
  }

  // The exact whole number that a JSON number's text spells (digits, a
  // fraction, an exponent: "1e16", "1.5E3"), as a BigInt; null when it is
  // no whole number from 0 to 2^64 - 1.
  function wholeNumber(text) {
    var m = /^(\d+)(?:\.(\d+))?(?:[eE]([+-]?\d+))?$/.exec(text);
    if (!m) return null;
    var fraction = m[2] || "";
    var digits = (m[1] + fraction).replace(/^0+(?=\d)/, "");
    var exponent = (m[3] ? Number(m[3]) : 0) - fraction.length;
    if (/^0+$/.test(digits)) return BigInt(0);
    if (exponent < 0) {
      if (!/^0+$/.test(digits.slice(exponent))) return null; // not whole
      digits = digits.slice(0, exponent);
    } else {
      if (digits.length + exponent > MAX_SIZE_TEXT.length) return null;
      digits += "0".repeat(exponent);
    }
    var value = BigInt(digits);
    return value <= BigInt(MAX_SIZE_TEXT) ? value : null;
  }

  // A size field as an exact whole number: a Number, with the BigInt beside
  // it when the value goes beyond 2^53, read from the entry's text (the
  // Number has lost digits by then). Missing means 0, as ncdu reads it. Null
  // when it is no size, or when its exact value cannot be read.
  function sizeField(value, text, key) {
    var v = value[key];
    if (v === undefined) return { size: 0, exact: null };
    if (typeof v !== "number" || !(v >= 0) || Math.floor(v) !== v || v > TWO_TO_64) return null;
    if (v <= MAX_EXACT || typeof BigInt !== "function") return { size: v, exact: null };
    // The last time the key is written is the one JSON.parse took. A key
    // name inside a string has its quotes escaped, so cannot match.
    var re = new RegExp('"' + key + '"\\s*:\\s*([-+.\\deE]+)', "g");
    var spelt = null;
    for (var m = re.exec(text); m; m = re.exec(text)) spelt = m[1];
    var exact = spelt !== null ? wholeNumber(spelt) : null;
    if (exact === null || Number(exact) !== v) return null;
    return { size: v, exact: exact };
  }

  function fail(message) {
    throw new Error("This is not an ncdu export that can be read: " + message);
  }

  // A reader with the interface of the record reader: push(bytes) for each
  // chunk, finish(final). The entries go to onRecord.tree (model.js) in file
  // order, each folder's total when it closes (after everything below it),
  // then the two completion records go to onRecord when the root's array
  // has closed. A folder is known by the number its opening returned, a file
  // by its folder and its name, so that no folder's path is ever made here.
  function createReader(onRecord) {
    var tree = onRecord.tree || recordsFor(onRecord);
    var text = "";
    var stack = []; // open arrays: {kind: "top" | "new" | "folder", count, ...}
    var sep = "/";
    var ended = false;
    var stats = ns.reading.newStats();
    var more = {
      format: "ncdu",
      program: null, // "ncdu 1.18", "gdu 5.22.0", as the file says
      notRegular: 0,
      excluded: 0,
      unreadableEntries: 0,
      unreadableFolders: 0,
      hardLinks: 0
    };
    for (var key in more) stats[key] = more[key];
    var decoding = ns.reading.createTextDecoding(stats);

    function counted() {
      stats.records++;
      stats.completeAtEnd = 0;
    }

    function complete() {
      stats.records++;
      stats.completeAtEnd++;
      onRecord({ kind: "complete" });
    }

    // Sums are kept as the page will sum them: every inode of a hard link
    // once in each folder, with the size of the first of its links there
    // in the file. A folder's sum is its own files' until it closes; then it
    // goes to the folder it is in (merge).
    function addAmount(f, size, exact) {
      if (
        f.exact === null &&
        (exact !== null || f.sum + size > MAX_EXACT) &&
        typeof BigInt === "function"
      )
        f.exact = BigInt(f.sum);
      f.sum += size;
      if (f.exact !== null) f.exact += exact !== null ? exact : BigInt(size);
    }

    function addSize(frame, size, exact, linkKey) {
      if (linkKey !== null) {
        if (!frame.links) frame.links = new Map();
        if (frame.links.has(linkKey)) return;
        frame.links.set(linkKey, { size: size, exact: exact });
      }
      addAmount(frame, size, exact);
    }

    // A closed folder's sum into the folder it is in, less the hard links
    // that one counts already: everything of its own came before the
    // subfolder in the file, so its link sizes are the ones kept. The
    // smaller table of links is the one gone through, so that a deep tree
    // of links costs no more than a sort of them.
    function merge(child, up) {
      var mine = up.links;
      var theirs = child.links;
      if (!theirs || !mine) {
        if (theirs) up.links = theirs;
        addAmount(up, child.sum, child.exact);
        return;
      }
      var twice = 0;
      var twiceExact = child.exact !== null ? BigInt(0) : null;
      function countTwice(link) {
        twice += link.size;
        if (twiceExact !== null) twiceExact += link.exact !== null ? link.exact : BigInt(link.size);
      }
      if (theirs.size > mine.size) {
        mine.forEach(function (link, key) {
          var other = theirs.get(key);
          if (other) countTwice(other);
          theirs.set(key, link);
        });
        up.links = theirs;
      } else
        theirs.forEach(function (link, key) {
          if (mine.has(key)) countTwice(link);
          else mine.set(key, link);
        });
      var net = twiceExact !== null ? child.exact - twiceExact : null;
      // What is left within 2^53 holds no size beyond it: summed as a Number,
      // as those files themselves would be.
      if (net !== null && net <= BigInt(MAX_EXACT)) addAmount(up, Number(net), null);
      else addAmount(up, child.sum - twice, net);
    }

    // The array on top of the stack turns out to be a folder: info is its
    // first element.
    function openFolder(info) {
      var self = stack[stack.length - 1];
      var outer = stack[stack.length - 2];
      if (typeof info.name !== "string" || !info.name.length) fail("a folder without a name");
      var up = outer.kind === "top" ? null : outer;
      if (!up) sep = separatorFor(info.name);
      self.kind = "folder";
      self.id = tree.folder(up ? up.id : -1, info.name, separatorAfter(info.name, !up, sep));
      self.up = up;
      self.sum = 0;
      self.exact = null;
      self.links = null;
      self.dev = info.dev !== undefined ? String(info.dev) : up ? up.dev : "0";
      self.unreadable = info.read_error === true;
      if (self.unreadable) stats.unreadableFolders++;
    }

    // The root has no record of its own, as in vorlith's output.
    function closeFolder(frame) {
      if (!frame.up) return;
      var exact = frame.exact !== null ? BigInt.asUintN(64, frame.exact) : null;
      counted();
      tree.close(frame.id, frame.sum, exact, frame.unreadable);
      merge(frame, frame.up);
    }

    function entry(value, objText) {
      var folder = stack[stack.length - 1];
      if (typeof value.name !== "string" || !value.name.length) fail("an entry without a name");
      if (value.excluded !== undefined) {
        stats.excluded++;
        return;
      }
      if (value.notreg === true) {
        stats.notRegular++;
        return;
      }
      if (value.read_error === true) stats.unreadableEntries++;
      var s = sizeField(value, objText, "asize");
      if (!s)
        fail(
          "the size of " +
            JSON.stringify(value.name) +
            " is not a whole number from 0 to 2^64 - 1 written so that its exact value can be read"
        );
      var link = null;
      // An inode is a whole number; anything else marks no link (and is
      // never written back).
      if (
        value.hlnkc === true &&
        typeof value.ino === "number" &&
        value.ino >= 0 &&
        Math.floor(value.ino) === value.ino
      ) {
        var dev = value.dev !== undefined ? String(value.dev) : folder.dev;
        link = {
          key: dev + ":" + value.ino,
          ino: value.ino,
          nlink:
            typeof value.nlink === "number" && Math.floor(value.nlink) === value.nlink
              ? value.nlink
              : null
        };
        stats.hardLinks++;
      }
      addSize(folder, s.size, s.exact, link ? link.key : null);
      counted();
      tree.file(folder.id, value.name, s.size, s.exact, link);
    }

    function object(objText) {
      var top = stack[stack.length - 1];
      if (!top) fail("it does not begin with [");
      var value;
      try {
        value = JSON.parse(objText);
      } catch (e) {
        fail("an entry is not JSON: " + objText.slice(0, 80));
      }
      if (top.kind === "top") {
        if (top.count === 2 && stack.length === 1) {
          if (typeof value.progname === "string")
            stats.program =
              value.progname + (typeof value.progver === "string" ? " " + value.progver : "");
        } else fail("an object where the format's header or the root folder belongs");
      } else if (top.kind === "new") {
        openFolder(value);
      } else {
        entry(value, objText);
      }
      top.count++;
    }

    function scalar(token) {
      var top = stack[stack.length - 1];
      if (!top || top.kind !== "top" || stack.length !== 1)
        fail("unexpected " + token.slice(0, 20));
      if (top.count === 0) {
        if (token !== "1")
          fail("format version " + token.slice(0, 20) + " (version 1 is the one known)");
      } else if (top.count !== 1 || !/^\d+$/.test(token)) fail("unexpected " + token.slice(0, 20));
      top.count++;
    }

    function openArray() {
      if (ended) fail("text after the end");
      var top = stack[stack.length - 1];
      if (!top) {
        stack.push({ kind: "top", count: 0 });
        return;
      }
      if (top.kind === "new") fail("a folder that does not begin with its own description");
      if (top.kind === "top" && (stack.length !== 1 || top.count !== 3))
        fail("the root folder is not the fourth element");
      top.count++;
      stack.push({ kind: "new", count: 0 });
    }

    function closeArray() {
      var top = stack.pop();
      if (!top) fail("] before [");
      if (top.kind === "new") fail("an empty array where a folder belongs");
      if (top.kind === "folder") {
        closeFolder(top);
        return;
      }
      if (top.count < 4) fail("no root folder");
      ended = true;
      complete();
      complete();
    }

    function parse(final) {
      var i = 0;
      var n = text.length;
      while (i < n) {
        var c = text.charCodeAt(i);
        if (c === 44 || c === 32 || c === 10 || c === 13 || c === 9) {
          if (c === 10) stats.lines++;
          i++;
        } else if (c === 91) {
          openArray();
          i++;
        } else if (c === 93) {
          closeArray();
          i++;
        } else if (c === 123) {
          // The same limit whether the entry came whole in one chunk or not.
          var end = objectEnd(text, i);
          if ((end < 0 ? n : end) - i > MAX_ENTRY)
            fail("an entry longer than " + MAX_ENTRY + " characters");
          if (end < 0) break;
          object(text.slice(i, end));
          i = end;
        } else {
          var m = /^[^,\s\[\]{}]+/.exec(text.slice(i, i + 40));
          var len = m ? m[0].length : 1;
          if (i + len >= n && !final) break; // the token may go on in the next chunk
          scalar(text.substr(i, len));
          i += len;
        }
      }
      text = text.slice(i);
      if (final && text.length) fail("the file ends inside an entry");
    }

    function take(decoded) {
      text += decoded;
      parse(false);
    }

    return {
      stats: stats,
      push: function (bytes) {
        take(decoding.decode(bytes));
      },
      // A cut-short export keeps what it holds: the folders still open get
      // no record, so the page marks them as it marks a cut-short scan.
      finish: function (final) {
        var held = decoding.flushHead();
        if (held !== null) take(held);
        var last = final ? decoding.end() : null;
        if (last !== null) {
          text += last;
          if (stack.length) {
            text = text.replace(/^[\s,]+/, "");
            stack.length = 0;
          } else parse(true);
        }
      }
    };
  }

  // ---- writing ----

  function digits(size, exact) {
    return exact !== null && exact !== undefined ? exact.toString() : String(size);
  }

  // The loaded tree as an ncdu export, in pieces for a Blob. Folders get no
  // size of their own (ncdu then totals exactly the files), files their
  // apparent size as both sizes, so that ncdu shows the page's totals in
  // either of its modes; hard links keep their inode so that ncdu and gdu
  // count them once, as the page does.
  function write(model, now) {
    var parts = [];
    var piece = "";
    function out(s) {
      piece += s;
      if (piece.length > 65536) {
        parts.push(piece);
        piece = "";
      }
    }
    var linkOf = new Map(); // file number -> its group
    model.links.forEach(function (group) {
      group.files.forEach(function (k) {
        linkOf.set(k, group);
      });
    });
    var meta = {
      progname: "scan viewer",
      progver: "1",
      timestamp: Math.floor((now === undefined ? Date.now() : now) / 1000)
    };
    out("[1,1," + JSON.stringify(meta));
    var root = model.root;
    if (!root) {
      out(',\n[{"name":"."}]]\n');
      parts.push(piece);
      return parts;
    }
    var c = model.columns;
    // Iterative: a deep tree must not exhaust the stack. A folder's array
    // stays open while its subfolders are written (next: the subfolder to
    // write next, -1 when none is left).
    var stack = [{ folder: root.id, name: root.path, next: -1 }];
    var top = stack[0];
    openFolder(top);
    while (stack.length) {
      top = stack[stack.length - 1];
      if (top.next >= 0) {
        var sub = { folder: top.next, name: c.name[top.next], next: -1 };
        top.next = c.nextSibling[top.next];
        stack.push(sub);
        openFolder(sub);
      } else {
        out("]");
        stack.pop();
      }
    }

    function openFolder(entry) {
      var f = entry.folder;
      out(
        ",\n[{" +
          '"name":' +
          JSON.stringify(entry.name) +
          (model.folderView(f).unreadable ? ',"read_error":true' : "") +
          "}"
      );
      for (var k = c.firstFile[f]; k >= 0; k = c.nextFile[k]) {
        var size = digits(c.fileSize[k], model.exactOfFile(k));
        var text =
          ',\n{"name":' +
          JSON.stringify(model.names.get(k)) +
          ',"asize":' +
          size +
          ',"dsize":' +
          size;
        var group = linkOf.get(k);
        if (group)
          text +=
            ',"ino":' +
            group.ino +
            ',"hlnkc":true' +
            (group.nlink !== null ? ',"nlink":' + group.nlink : "");
        out(text + "}");
      }
      entry.next = c.firstChild[f];
    }
    out("]\n");
    parts.push(piece);
    return parts;
  }

  ns.ncdu = {
    createReader: createReader,
    write: write
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
