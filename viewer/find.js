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
    return {
      text: text,
      patterns: patterns,
      search: search,
      every: every, // a pattern of only * matches every name
      test: function (name) {
        search.lastIndex = 0;
        return search.test(SEP + name.replace(/\u0000/g, "") + SEP);
      }
    };
  }

  // The scan's file names in one text, built once per tree: folders in an
  // order where each comes after the folder that holds it (parentAt[i] its
  // number, -1 for the root), numbered by at (folder -> i); the subfolders
  // of folders[i] are numbers firstFolder[i] .. firstFolder[i + 1] - 1, in
  // the order of its list, and its files numbers firstFile[i] ..
  // firstFile[i + 1] - 1; file k's name starts at offset starts[k] of text,
  // its size being sizes[k]. orders keeps fileOrder's lists (below).
  function index(root) {
    return gatherer(root).finish();
  }

  // The index of a tree made a piece at a time, so that a page can gather
  // it while nothing else runs: step(more) goes on while more() says so and
  // tells whether all names are gathered; finish() gathers what is left and
  // returns the index.
  function gatherer(root) {
    var folders = [root];
    var parents = [-1];
    var firstFolder = [];
    for (var q = 0; q < folders.length; q++) {
      firstFolder.push(folders.length);
      var subs = folders[q].folders;
      for (var i = 0; i < subs.length; i++) {
        folders.push(subs[i]);
        parents.push(q);
      }
    }
    firstFolder.push(folders.length);
    var at = new Map();
    var total = 0;
    var firstFile = new Int32Array(folders.length + 1);
    for (var j = 0; j < folders.length; j++) {
      at.set(folders[j], j);
      firstFile[j] = total;
      total += folders[j].files.length;
    }
    firstFile[folders.length] = total;
    var starts = new Int32Array(total + 1);
    var sizes = new Float64Array(total);
    var pieces = new Array(total);
    var anyExact = false;
    var offset = 1;
    var k = 0;
    var a = 0; // the next folder whose names to gather
    var done = null;

    function step(more) {
      for (var from = a; a < folders.length; a++) {
        if ((a & 63) === 0 && a !== from && !more()) return false;
        var files = folders[a].files;
        for (var b = 0; b < files.length; b++, k++) {
          var name = files[b].name;
          if (name.indexOf(SEP) >= 0) name = name.replace(/\u0000/g, "");
          starts[k] = offset;
          sizes[k] = files[b].size;
          if (files[b].exact !== null) anyExact = true;
          pieces[k] = name;
          offset += name.length + 1;
        }
      }
      return true;
    }

    function finish() {
      if (done) return done;
      step(function () {
        return true;
      });
      starts[total] = offset;
      done = {
        root: root,
        folders: folders,
        at: at,
        parentAt: Int32Array.from(parents),
        firstFolder: Int32Array.from(firstFolder),
        firstFile: firstFile,
        orders: new Map(),
        starts: starts,
        sizes: sizes,
        anyExact: anyExact,
        text: SEP + pieces.join(SEP) + SEP
      };
      pieces = null;
      return done;
    }

    return { root: root, step: step, finish: finish };
  }

  // A folder of the tree of matches, made when first asked for (the picture
  // and the lists ask for those they show). result: what filter() found;
  // at: the source's number in the index, or -1 for an empty mirror.
  function Mirror(result, source, at) {
    this.source = source;
    this.path = source.path;
    this.name = source.name;
    this.size = at >= 0 ? result.sizes[at] : 0;
    this.exact = at >= 0 && result.exact ? result.exact[at] : null;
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
    // Folders and files by size, largest first, as the scan's own folders
    // sort theirs: the matching files keep the order of the scan folder's
    // files (made once per tree), so only the folders are sorted here.
    items: {
      get: function () {
        if (!this.sortedItems) {
          var folders = this.folders.slice().sort(bySize);
          var files = [];
          if (this.at >= 0) {
            var order = fileOrder(this.result.index, this.at);
            var first = this.result.index.firstFile[this.at];
            var matched = this.result.matched;
            var all = this.source.files;
            for (var i = 0; i < order.length; i++)
              if (matched[first + order[i]]) files.push(all[order[i]]);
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
        var up = this.at >= 0 ? this.result.index.parentAt[this.at] : -1;
        return up >= 0 ? this.result.mirrorAt(up) : null;
      }
    },
    folders: {
      get: function () {
        if (!this.mirrorFolders) {
          var out = [];
          if (this.at >= 0) {
            var idx = this.result.index;
            for (var j = idx.firstFolder[this.at]; j < idx.firstFolder[this.at + 1]; j++)
              if (this.result.counts[j]) out.push(this.result.mirrorAt(j));
          }
          this.mirrorFolders = out;
        }
        return this.mirrorFolders;
      }
    },
    files: {
      get: function () {
        if (!this.mirrorFiles) {
          var out = [];
          if (this.at >= 0) {
            var all = this.source.files;
            var first = this.result.index.firstFile[this.at];
            var last = this.result.index.firstFile[this.at + 1];
            var matched = this.result.matched;
            for (var n = first; n < last; n++) if (matched[n]) out.push(all[n - first]);
          }
          this.mirrorFiles = out;
        }
        return this.mirrorFiles;
      }
    }
  });

  // The matches in an index: {root: mirror of the index's root or null when
  // nothing matches, files, bytes, mirrorOf(scan folder): its mirror, null
  // when nothing below it matches}. The sums are worked out here for every
  // folder in typed arrays; mirrors are made only when asked for.
  function filter(idx, matcher) {
    var starts = idx.starts;
    var sizes = idx.sizes;
    var text = idx.text;
    var total = sizes.length;
    var matched = new Uint8Array(total);
    var search = matcher.search;
    search.lastIndex = 0;
    if (matcher.every) matched.fill(1);
    // After each match, lastIndex is where it ended, inside the name that
    // matched (or just after the NUL before it); the search goes on at the
    // NUL that ends the name, which also begins the next.
    for (var k = 0; !matcher.every && search.test(text);) {
      var end = search.lastIndex;
      while (starts[k + 1] <= end) k++;
      if (k >= total) break;
      matched[k] = 1;
      search.lastIndex = starts[k + 1] - 1;
    }
    var n = idx.folders.length;
    var firstFile = idx.firstFile;
    var parentAt = idx.parentAt;
    var folderSizes = new Float64Array(n);
    var counts = new Int32Array(n);
    var below = new Int32Array(n);
    var big = idx.anyExact;
    // Folders after the folders that hold them: from the last, each adds its
    // sums to its parent's.
    for (var j = n - 1; j >= 0; j--) {
      var size = folderSizes[j];
      var count = counts[j];
      for (var f = firstFile[j]; f < firstFile[j + 1]; f++) {
        if (matched[f]) {
          count++;
          size += sizes[f];
        }
      }
      folderSizes[j] = size;
      counts[j] = count;
      if (size > Number.MAX_SAFE_INTEGER) big = true;
      var up = parentAt[j];
      if (up >= 0 && count) {
        folderSizes[up] += size;
        counts[up] += count;
        below[up] += 1 + below[j];
      }
    }
    var result = {
      index: idx,
      matched: matched,
      sizes: folderSizes,
      counts: counts,
      below: below,
      exact: big && typeof BigInt === "function" ? exactSums(idx, matched, counts) : null,
      files: counts[0],
      bytes: folderSizes[0],
      root: null,
      mirrors: new Map()
    };
    result.mirrorAt = function (at) {
      var m = result.mirrors.get(at);
      if (!m) result.mirrors.set(at, (m = new Mirror(result, idx.folders[at], at)));
      return m;
    };
    result.mirrorOf = function (folder) {
      var at = idx.at.get(folder);
      return at !== undefined && counts[at] ? result.mirrorAt(at) : null;
    };
    result.root = counts[0] ? result.mirrorAt(0) : null;
    return result;
  }

  // Sums above 2^53 worked out exactly, as the scan's own folders are: a
  // BigInt per folder that holds matches.
  function exactSums(idx, matched, counts) {
    var n = idx.folders.length;
    var exact = new Array(n);
    for (var j = n - 1; j >= 0; j--) {
      if (!counts[j]) continue;
      var total = exact[j] || BigInt(0);
      var files = idx.folders[j].files;
      var first = idx.firstFile[j];
      for (var f = 0; f < files.length; f++)
        if (matched[first + f])
          total += files[f].exact !== null ? files[f].exact : BigInt(files[f].size);
      exact[j] = total;
      var up = idx.parentAt[j];
      if (up >= 0) exact[up] = (exact[up] || BigInt(0)) + total;
    }
    return exact;
  }

  // Largest first; equal sizes by name, a folder before a file of the same.
  function bySize(a, b) {
    return b.size - a.size || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
  }

  // The numbers (within the folder) of folders[at]'s files in the order the
  // folder's own items list them, kept in the index.
  function fileOrder(idx, at) {
    var order = idx.orders.get(at);
    if (!order) {
      var source = idx.folders[at];
      var number = new Map();
      for (var i = 0; i < source.files.length; i++) number.set(source.files[i], i);
      var items = ns.model.itemsOf(source);
      order = new Int32Array(source.files.length);
      var n = 0;
      for (var k = 0; k < items.length; k++)
        if (!items[k].isFolder) order[n++] = number.get(items[k]);
      idx.orders.set(at, order);
    }
    return order;
  }

  // A mirror of a folder below which nothing matches: empty.
  function empty(folder) {
    return new Mirror(null, folder, -1);
  }

  ns.find = {
    compile: compile,
    quote: quote,
    index: index,
    gatherer: gatherer,
    filter: filter,
    empty: empty
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
