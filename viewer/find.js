// Find: which files a find box's text selects, and the tree of what matches.
// The text holds patterns separated by blanks ("..." keeps blanks inside
// one). A pattern without * or ? matches names that contain it; one with
// them matches whole names, * standing for any run of characters and ? for
// one. Case never matters. Only files match; a folder is kept when
// something below it matches.
//
// The tree of matches mirrors the folders that hold matches: each mirror
// folder has the fields the picture and the lists read (path, name, parent,
// folders, files, size, fileCount, folderCount, the marks of the folder it
// mirrors as model.js declares them) with sizes and counts of the matching files only, and `source`,
// the folder it mirrors. Its files are the scan's own file objects.
(function (ns) {
  "use strict";

  // Names are searched in one text, each name between two NULs, which no
  // name holds: one pass of one regular expression finds the matching names
  // of a whole scan.
  var SEP = "\u0000";

  function escape(text) {
    return text.replace(/[.+^${}()|[\]\\*?]/g, "\\$&");
  }

  function patternsOf(text) {
    var out = [];
    var re = /"([^"]*)"|(\S+)/g;
    var clean = text.replace(/\u0000/g, "");
    for (var m = re.exec(clean); m; m = re.exec(clean)) {
      var p = m[1] !== undefined ? m[1] : m[2];
      if (p.length) out.push(p);
    }
    return out;
  }

  // A pattern as the find box takes it, for a text that must match as it is
  // (an extension from the table).
  function quote(text) {
    return /[\s"]/.test(text) ? '"' + text.replace(/"/g, "") + '"' : text;
  }

  // The text's patterns, or null for a text with none: {text, patterns,
  // search, test(name)}, search being the expression that finds them in an
  // index's text (below): a plain text anywhere in a name; a pattern with
  // wildcards from the NUL before a name to the NUL after it, or, when it
  // begins or ends with *, from anywhere in the name (*.iso is ".iso" before
  // a NUL), which lets the search skip ahead as it does for plain text.
  function compile(text) {
    var patterns = patternsOf(text);
    if (!patterns.length) return null;
    var every = false;
    var parts = patterns.map(function (p) {
      if (!/[*?]/.test(p)) return escape(p);
      var open = p[0] === "*";
      var close = p[p.length - 1] === "*";
      var body = p.replace(/^\*+|\*+$/g, "");
      if (!body) {
        every = true;
        return "\\0";
      }
      var re = body.replace(/[*?]|[^*?]+/g, function (piece) {
        if (piece === "*") return "[^\\0]*";
        if (piece === "?") return "[^\\0]";
        return escape(piece);
      });
      return (open ? "" : "\\0") + re + (close ? "" : "(?=\\0)");
    });
    var search = new RegExp(parts.join("|"), "giu");
    var ascii = /^[\x00-\x7f]*$/.test(patterns.join(""));
    return {
      text: text,
      patterns: patterns,
      search: search,
      // For a find of one character that names.js marks: its bit.
      bit:
        patterns.length === 1 && patterns[0].length === 1
          ? ns.names.MARKED.indexOf(patterns[0].toLowerCase())
          : -1,
      // The same search in a lower-cased ASCII text, for ASCII patterns.
      lowerSearch: ascii ? new RegExp(parts.join("|").toLowerCase(), "g") : null,
      every: every, // a pattern of only * matches every name
      test: function (name) {
        search.lastIndex = 0;
        return search.test(SEP + name.replace(/\u0000/g, "") + SEP);
      }
    };
  }

  // What a find searches: the names of a tree's model, pooled in its name
  // store (names.js) as records arrive, so there is nothing to gather.
  function index(root) {
    return { root: root, model: root.model };
  }

  // A folder of the tree of matches, made when first asked for (the picture
  // and the lists ask for those they show). result: what filter() found;
  // at: the source's folder number, or -1 for an empty mirror.
  function Mirror(result, source, at) {
    this.source = source;
    this.path = source.path;
    this.name = source.name;
    this.size = at >= 0 ? result.sizes[at] : 0;
    this.exact = at >= 0 && result.exact ? result.exact.get(at) : null;
    this.fileCount = at >= 0 ? result.counts[at] : 0;
    this.folderCount = at >= 0 ? result.below[at] : 0;
    this.sortedItems = null;
    ns.model.copyMarks(source, this);
    this.result = result;
    this.at = at;
    this.mirrorFolders = null;
    this.mirrorFiles = null;
  }
  Mirror.prototype.isFolder = true;
  Object.defineProperties(Mirror.prototype, {
    // The main extension of the folder it stands for (model.js).
    ext: {
      get: function () {
        return this.source.ext;
      }
    },
    // Folders and files by size, largest first, as the scan's own folders
    // sort theirs: the matching files keep the order of the scan folder's
    // items, so only the folders are sorted here.
    items: {
      get: function () {
        if (!this.sortedItems) {
          var folders = this.folders.slice().sort(bySize);
          var files = [];
          if (this.at >= 0) {
            var all = ns.model.itemsOf(this.source);
            var matched = this.result.matched;
            for (var i = 0; i < all.length; i++)
              if (!all[i].isFolder && matched[all[i].id]) files.push(all[i]);
          }
          var out = new Array(folders.length + files.length);
          var a = 0;
          var b = 0;
          for (var k = 0; k < out.length; k++)
            out[k] =
              b >= files.length || (a < folders.length && bySize(folders[a], files[b]) <= 0)
                ? folders[a++]
                : files[b++];
          this.sortedItems = out;
        }
        return this.sortedItems;
      }
    },
    parent: {
      get: function () {
        var up = this.at >= 0 ? this.result.model.columns.parent[this.at] : -1;
        return up >= 0 ? this.result.mirrorAt(up) : null;
      }
    },
    folders: {
      get: function () {
        if (!this.mirrorFolders) {
          var out = [];
          if (this.at >= 0) {
            var c = this.result.model.columns;
            for (var s = c.firstChild[this.at]; s >= 0; s = c.nextSibling[s])
              if (this.result.counts[s]) out.push(this.result.mirrorAt(s));
          }
          this.mirrorFolders = out;
        }
        return this.mirrorFolders;
      }
    },
    files: {
      get: function () {
        if (!this.mirrorFiles) {
          var matched = this.at >= 0 ? this.result.matched : null;
          this.mirrorFiles = matched
            ? this.source.files.filter(function (file) {
                return matched[file.id] === 1;
              })
            : [];
        }
        return this.mirrorFiles;
      }
    }
  });

  // Marks the files whose names the matcher finds.
  function matchNames(model, matcher) {
    var matched = new Uint8Array(model.columns.files);
    if (matcher.every) return matched.fill(1);
    // After each match, lastIndex is where it ended, inside the name that
    // matched (or just after the NUL before it); the search goes on at the
    // NUL that ends the name, which also begins the next.
    var bit = matcher.bit >= 0 ? 1 << matcher.bit : 0;
    model.names.eachText(function (text, starts, first, lower, marks) {
      if (bit && marks) {
        for (var i = 0; i < marks.length; i++) if (marks[i] & bit) matched[first + i] = 1;
        return;
      }
      var search = lower && matcher.lowerSearch ? matcher.lowerSearch : matcher.search;
      if (search === matcher.lowerSearch) text = lower;
      var last = starts.length - 1;
      search.lastIndex = 0;
      for (var k = 0; search.test(text);) {
        var end = search.lastIndex;
        while (starts[k + 1] <= end) k++;
        if (k >= last) break;
        matched[first + k] = 1;
        search.lastIndex = starts[k + 1] - 1;
      }
    });
    return matched;
  }

  // The matches in an index: {root: mirror of the index's root or null when
  // nothing matches, files, bytes, mirrorOf(scan folder): its mirror, null
  // when nothing below it matches}. The sums are worked out here for every
  // folder in typed arrays; mirrors are made only when asked for.
  function filter(idx, matcher) {
    var model = idx.model;
    var c = model.columns;
    var matched = matchNames(model, matcher);
    var n = c.folders;
    var sizes = new Float64Array(n);
    var counts = new Int32Array(n);
    var below = new Int32Array(n);
    var fileParent = c.fileParent;
    var fileSize = c.fileSize;
    var big = idx.root.exact !== null;
    for (var k = 0; k < matched.length; k++) {
      if (matched[k]) {
        var d = fileParent[k];
        sizes[d] += fileSize[k];
        counts[d]++;
      }
    }
    // Folders after the folders that hold them: from the last, each adds its
    // sums to its parent's.
    var order = model.folderOrder();
    var parent = c.parent;
    for (var j = order.length - 1; j > 0; j--) {
      var f = order[j];
      if (!counts[f]) continue;
      var up = parent[f];
      sizes[up] += sizes[f];
      counts[up] += counts[f];
      below[up] += 1 + below[f];
      if (sizes[f] > Number.MAX_SAFE_INTEGER) big = true;
    }
    var rootAt = idx.root.id;
    var result = {
      index: idx,
      model: model,
      matched: matched,
      sizes: sizes,
      counts: counts,
      below: below,
      exact: big && typeof BigInt === "function" ? exactSums(model, matched, order) : null,
      files: counts[rootAt],
      bytes: sizes[rootAt],
      root: null,
      mirrors: new Map()
    };
    result.mirrorAt = function (at) {
      var m = result.mirrors.get(at);
      if (!m) result.mirrors.set(at, (m = new Mirror(result, model.folderView(at), at)));
      return m;
    };
    result.mirrorOf = function (folder) {
      return folder.model === model && counts[folder.id] ? result.mirrorAt(folder.id) : null;
    };
    result.root = counts[rootAt] ? result.mirrorAt(rootAt) : null;
    return result;
  }

  // Sums above 2^53 worked out exactly, as the scan's own folders are: a
  // BigInt per folder that holds matches.
  function exactSums(model, matched, order) {
    var c = model.columns;
    var exact = new Map();
    for (var k = 0; k < matched.length; k++) {
      if (!matched[k]) continue;
      var d = c.fileParent[k];
      var e = model.exactOfFile(k);
      exact.set(d, (exact.get(d) || BigInt(0)) + (e !== null ? e : BigInt(c.fileSize[k])));
    }
    for (var j = order.length - 1; j > 0; j--) {
      var f = order[j];
      if (!exact.has(f)) continue;
      var up = c.parent[f];
      exact.set(up, (exact.get(up) || BigInt(0)) + exact.get(f));
    }
    return exact;
  }

  // Largest first; equal sizes by name, a folder before a file of the same.
  function bySize(a, b) {
    return b.size - a.size || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
  }

  // A mirror of a folder below which nothing matches: empty.
  function empty(folder) {
    return new Mirror(null, folder, -1);
  }

  ns.find = {
    compile: compile,
    quote: quote,
    index: index,
    filter: filter,
    empty: empty
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
