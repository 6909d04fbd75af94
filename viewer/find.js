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
  // A pattern as a regular expression, * and ? within a name.
  function wildcards(pattern) {
    return pattern.replace(/[*?]|[^*?]+/g, function (piece) {
      if (piece === "*") return "[^\\0]*";
      if (piece === "?") return "[^\\0]";
      return escape(piece);
    });
  }

  // For one ASCII pattern, lower-cased: {text, whole}, a plain text that
  // every name it matches holds (the pattern itself, or its longest piece
  // without * or ?) and, for a pattern with them, the sticky expression
  // that tells whether a whole name, from the NUL before it to the NUL
  // after it, matches.
  function plainOf(pattern) {
    if (!/[*?]/.test(pattern)) return { text: pattern, whole: null };
    var longest = (pattern.match(/[^*?]+/g) || []).reduce(function (a, b) {
      return b.length > a.length ? b : a;
    }, "");
    if (!longest) return null;
    return { text: longest, whole: new RegExp("\\0" + wildcards(pattern) + "\\0", "y") };
  }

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
      return (open ? "" : "\\0") + wildcards(body) + (close ? "" : "(?=\\0)");
    });
    var search = new RegExp(parts.join("|"), "giu");
    var ascii = /^[\x00-\x7f]*$/.test(patterns.join(""));
    var endings =
      ascii &&
      patterns.every(function (p) {
        return /^\*+[^*?]+$/.test(p);
      });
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
      // For one ASCII pattern: the plain text its names hold, which such a
      // text answers without a regular expression (plainOf).
      plain: ascii && patterns.length === 1 && !every ? plainOf(patterns[0].toLowerCase()) : null,
      // When every pattern is * and a plain text (*.jpg): the texts names
      // end with, lower-cased, which a lower-cased text answers by looking
      // at the end of each name instead of searching all of it.
      endings: endings
        ? patterns.map(function (p) {
            return p.replace(/^\*+/, "").toLowerCase();
          })
        : null,
      // When every pattern is * and an extension (*.jpg *.iso): those
      // extensions, as model.js gives a name's; every match has one of them.
      extensions:
        endings &&
        patterns.every(function (p) {
          return /^\*+\.[^.]+$/.test(p);
        })
          ? patterns.map(function (p) {
              return p.replace(/^\*+\./, "").toLowerCase();
            })
          : null,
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
    this.size = at >= 0 ? result.sizes[at] : 0;
    this.exact = at >= 0 && result.exact ? result.exact.get(at) : null;
    this.fileCount = at >= 0 ? result.counts[at] : 0;
    this.folderCount = at >= 0 ? result.below[at] : 0;
    this.sortedItems = null;
    this.result = result;
    this.at = at;
    this.mirrorFolders = null;
    this.mirrorFiles = null;
  }
  Mirror.prototype.isFolder = true;
  // Its path, its name and its marks (those that copyMarks gives, model.js)
  // are the folder's, read from it when asked for: a mirror is made for
  // every folder that holds matches beside the folders shown, and most are
  // only sorted by size.
  var MARKS = {};
  ns.model.copyMarks(null, MARKS);
  ["path", "name"].concat(Object.keys(MARKS)).forEach(function (key) {
    Object.defineProperty(Mirror.prototype, key, {
      get: function () {
        return this.source[key];
      }
    });
  });
  Object.defineProperties(Mirror.prototype, {
    // The extension its blocks of small items are coloured by: the main
    // extension of the folder it stands for (model.js), but for a find of
    // extensions one of those: the folder's own when it is one, else the
    // one of them that takes most of the scan's bytes.
    ext: {
      get: function () {
        var own = this.source.ext;
        var wanted = this.result && this.result.extensions;
        if (!wanted || wanted.indexOf(own) >= 0) return own;
        if (this.result.mainExtension === null) {
          var rows = this.result.model.extensions; // most bytes first
          for (var i = 0; i < rows.length && this.result.mainExtension === null; i++)
            if (wanted.indexOf(rows[i].ext) >= 0) this.result.mainExtension = rows[i].ext;
          if (this.result.mainExtension === null) this.result.mainExtension = wanted[0];
        }
        return this.result.mainExtension;
      }
    },
    // Folders and files by size, largest first, as the scan's own folders
    // sort theirs: the matching files keep the order of the scan folder's
    // items, so only the folders are sorted here.
    items: {
      get: function () {
        if (!this.sortedItems) {
          var folders = this.folders.slice().sort(bySize);
          var files = this.at >= 0 ? this.result.filesIn(this.at, true) : [];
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
        if (!this.mirrorFiles) this.mirrorFiles = this.at >= 0 ? this.result.filesIn(this.at) : [];
        return this.mirrorFiles;
      }
    }
  });

  // The name of a chunk's text that a match ending at `end` lies in: the
  // last k from k on with starts[k] <= end (starts.length - 1 when the
  // match ran past the last name). Matches are often far apart, so the
  // search leaps ahead and then halves back.
  function nameAt(starts, k, end) {
    if (!(starts[k + 1] <= end)) return k;
    var top = starts.length;
    var lo = k + 1;
    var step = 1;
    var hi = lo + 1;
    while (hi < top && starts[hi] <= end) {
      lo = hi;
      step *= 2;
      hi = lo + step;
    }
    if (hi > top) hi = top;
    while (hi - lo > 1) {
      var mid = (lo + hi) >>> 1;
      if (starts[mid] <= end) lo = mid;
      else hi = mid;
    }
    return lo;
  }

  // Calls add(first + i) for each name i of a text that ends with one of
  // the texts `endings` (none holds a NUL, so the NUL before a name keeps a
  // shorter name from ending with one).
  function matchEndings(text, starts, first, endings, add) {
    var lasts = endings.map(function (e) {
      return e.charCodeAt(e.length - 1);
    });
    var n = starts.length - 1;
    for (var i = 0; i < n; i++) {
      var end = starts[i + 1] - 1; // the NUL after the name
      var c = text.charCodeAt(end - 1);
      for (var e = 0; e < endings.length; e++) {
        var ending = endings[e];
        if (c === lasts[e] && text.startsWith(ending, end - ending.length)) {
          add(first + i);
          break;
        }
      }
    }
  }

  // Arrays of this length, zeroed: those of `spare` when it has them (a
  // result given back), else new ones.
  function zeroed(Type, length, spare) {
    return spare && spare.length === length ? spare.fill(0) : new Type(length);
  }

  // Arrays for a find of this model to take over (filter's spare), made
  // ahead of a find.
  function spareFor(model) {
    var c = model.columns;
    return {
      matched: new Uint8Array(c.files),
      sizes: new Float64Array(c.folders),
      counts: new Int32Array(c.folders),
      below: new Int32Array(c.folders)
    };
  }

  // Marks the files whose names the matcher finds, and adds each one's size
  // and count to its folder's: {matched, sizes, counts}, per file and per
  // folder number, in the arrays of `spare` where they fit.
  function matchNames(model, matcher, spare) {
    var c = model.columns;
    var matched = zeroed(Uint8Array, c.files, spare.matched);
    var sizes = zeroed(Float64Array, c.folders, spare.sizes);
    var counts = zeroed(Int32Array, c.folders, spare.counts);
    var fileParent = c.fileParent;
    var fileSize = c.fileSize;
    function add(id) {
      matched[id] = 1;
      var d = fileParent[id];
      sizes[d] += fileSize[id];
      counts[d]++;
    }
    var out = { matched: matched, sizes: sizes, counts: counts };
    if (matcher.every) {
      for (var all = 0; all < c.files; all++) add(all);
      return out;
    }
    if (matcher.extensions) {
      matchExtensions(model, matcher, add);
      return out;
    }
    var bit = matcher.bit >= 0 ? 1 << matcher.bit : 0;
    var found = new Int32Array(ns.names.CHUNK);
    model.names.eachText(function (text, starts, first, lower, marks) {
      if (bit && marks) {
        for (var i = 0; i < marks.length; i++) if (marks[i] & bit) add(first + i);
        return;
      }
      if (lower && matcher.endings) {
        matchEndings(lower, starts, first, matcher.endings, add);
        return;
      }
      // The names that match are noted first and their sums added after:
      // a search between two reads of the columns waits for each read.
      var n;
      if (lower && matcher.plain) n = findPlain(lower, starts, matcher.plain, marks, found);
      else if (lower && matcher.lowerSearch)
        n = findMatches(lower, starts, matcher.lowerSearch, found);
      else n = findMatches(text, starts, matcher.search, found);
      for (var j = 0; j < n; j++) add(first + found[j]);
    });
    return out;
  }

  // Notes in `found` the names of a text that the search finds, and returns
  // how many. After each match, lastIndex is where it ended, inside the
  // name that matched (or just after the NUL before it); the search goes on
  // at the NUL that ends the name, which also begins the next.
  function findMatches(text, starts, search, found) {
    var last = starts.length - 1;
    var n = 0;
    search.lastIndex = 0;
    for (var k = 0; search.test(text);) {
      k = nameAt(starts, k, search.lastIndex);
      if (k >= last) break;
      found[n++] = k;
      search.lastIndex = starts[k + 1] - 1;
    }
    return n;
  }

  // The same for a lower-cased ASCII text of names and plainOf's answer:
  // the names that hold its text and, when it has one, that its whole
  // expression matches. The search stops wherever the first character it
  // looks for stands, which for a character that most names hold ("p" of
  // "photo") is in nearly every name: then it looks for the rest of the
  // text from its rarest character on ("hoto"), and checks what stands
  // before each place found.
  function findPlain(text, starts, plain, marks, found) {
    var needle = plain.text;
    var whole = plain.whole;
    var r = marks ? searchFrom(needle, marks) : 0;
    var head = needle.slice(0, r);
    var tail = needle.slice(r);
    var last = starts.length - 1;
    var n = 0;
    var k = 0;
    for (var at = text.indexOf(tail); at >= 0;) {
      var from = at - r; // text[0] is the NUL before the first name
      if (from > 0 && (r === 0 || text.startsWith(head, from))) {
        k = nameAt(starts, k, from);
        if (k >= last) break;
        if (whole) whole.lastIndex = starts[k] - 1;
        if (!whole || whole.test(text)) found[n++] = k;
        at = text.indexOf(tail, starts[k + 1]);
      } else at = text.indexOf(tail, at + 1);
    }
    return n;
  }

  var SAMPLE = 61; // of the names of a text, every SAMPLE-th is counted
  var COMMON = 4; // a character held by more than one name in COMMON is common

  // Where findPlain begins to look in needle: at 0 unless its first
  // character is common among the names marked (names.js), else at its
  // rarest character (one that marks do not tell counts as common).
  function searchFrom(needle, marks) {
    var sampled = Math.ceil(marks.length / SAMPLE);
    function held(ch) {
      var b = ns.names.MARKED.indexOf(ch);
      if (b < 0) return sampled;
      var count = 0;
      for (var i = 0; i < marks.length; i += SAMPLE) count += (marks[i] >>> b) & 1;
      return count;
    }
    var fewest = held(needle[0]);
    if (fewest * COMMON <= sampled) return 0;
    var best = 0;
    for (var i = 1; i < needle.length; i++) {
      var h = held(needle[i]);
      if (h < fewest) {
        fewest = h;
        best = i;
      }
    }
    return best;
  }

  // Calls add(k) for each file k whose name ends with one of the matcher's
  // extensions (*.jpg *.iso), read from the model's column of extensions
  // instead of the names: an extension matches when the text "." and it
  // does (the extension is lower-cased; a letter of a name matches a
  // pattern's as its lower case does). A name whose only dot comes first
  // (".jpg") has the extension "", so the names of that extension as long
  // as "." and one of the matcher's extensions are tested one by one.
  function matchExtensions(model, matcher, add) {
    var c = model.columns;
    var count = 0;
    while (model.extensionText(count) !== undefined) count++;
    var wanted = new Uint8Array(count);
    var none = -1;
    for (var x = 0; x < count; x++) {
      var ext = model.extensionText(x);
      if (ext === "") none = x;
      else if (matcher.test("." + ext)) wanted[x] = 1;
    }
    var lengths = matcher.extensions.map(function (e) {
      return e.length + 1;
    });
    var fileExt = c.fileExt;
    var names = model.names;
    names.eachText(function (text, starts, first) {
      var n = starts.length - 1;
      for (var i = 0; i < n; i++) {
        var k = first + i;
        var own = fileExt[k];
        if (wanted[own]) add(k);
        else if (
          own === none &&
          lengths.indexOf(starts[i + 1] - 1 - starts[i]) >= 0 &&
          matcher.test(names.get(k))
        )
          add(k);
      }
    });
  }

  // The matches in an index: {root: mirror of the index's root or null when
  // nothing matches, files, bytes, mirrorOf(scan folder): its mirror, null
  // when nothing below it matches}. The sums are worked out here for every
  // folder in typed arrays; mirrors are made only when asked for.
  //
  // spare: arrays a result gave back (giveBack), taken over where they fit:
  // a first write to fresh memory costs more than the search at ten million
  // files.
  function filter(idx, matcher, spare) {
    var model = idx.model;
    var c = model.columns;
    spare = spare || {};
    var found = matchNames(model, matcher, spare);
    var matched = found.matched;
    var sizes = found.sizes;
    var counts = found.counts;
    var below = zeroed(Int32Array, c.folders, spare.below);
    var big = idx.root.exact !== null;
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
      mirrors: new Map(),
      // For a find of extensions: those, and the one of them its folders
      // take when theirs is none of them (the mirrors' ext, above).
      extensions: matcher.extensions,
      mainExtension: null
    };
    result.mirrorAt = function (at) {
      var m = result.mirrors.get(at);
      if (!m) result.mirrors.set(at, (m = new Mirror(result, model.folderView(at), at)));
      return m;
    };
    result.mirrorOf = function (folder) {
      return folder.model === model && counts[folder.id] ? result.mirrorAt(folder.id) : null;
    };
    // The matching files directly in folder `at`, in the folder's order of
    // files or, bySize, as its items sort them: largest first, equal sizes
    // by name, and equal names in the folder's order (the sort is stable).
    result.filesIn = function (at, bySize) {
      var ids = [];
      for (var k = c.firstFile[at]; k >= 0; k = c.nextFile[k]) if (matched[k]) ids.push(k);
      if (bySize) {
        var names = model.names;
        var size = c.fileSize;
        ids.sort(function (a, b) {
          if (size[a] !== size[b]) return size[b] - size[a];
          var x = names.get(a);
          var y = names.get(b);
          return x < y ? -1 : x > y ? 1 : 0;
        });
      }
      return ids.map(model.fileView);
    };
    // Hands its arrays over, for the find that replaces this one; using
    // this result or its mirrors after fails rather than read another
    // find's matches.
    result.giveBack = function () {
      var arrays = { matched: matched, sizes: sizes, counts: counts, below: below };
      matched = sizes = counts = below = null;
      result.matched = result.sizes = result.counts = result.below = null;
      result.mirrors = null;
      return arrays;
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
    spareFor: spareFor,
    empty: empty
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
