// The loaded scan against an earlier one of the same tree: every file and
// folder of the current tree learns its size in the earlier scan (its
// `before`, null when it is new); what the earlier scan holds and the
// current one does not is kept as a short list of what is gone, each gone
// folder as one entry, so that the earlier tree can be let go once compared.
// Nothing here touches the page.
//
// Entries are matched by name below matched folders, from the roots down.
// Windows paths (a drive letter, or "\" separators) are matched without
// regard to case, as Windows compares names; POSIX paths exactly.
(function (ns) {
  "use strict";

  function isWindowsPath(path) {
    if (path[0] === "/") return false;
    return /^[A-Za-z]:/.test(path) || path.indexOf("\\") >= 0;
  }

  // Windows compares names after mapping each UTF-16 unit to its upper
  // case on its own (no "ß" to "SS"): a unit whose upper case is longer
  // stays as it is.
  function foldWindows(name) {
    if (!/[^\x00-\x7f]/.test(name)) return name.toUpperCase();
    var out = "";
    for (var i = 0; i < name.length; i++) {
      var c = name[i];
      var u = c.toUpperCase();
      out += u.length === 1 ? u : c;
    }
    return out;
  }

  function keyRuleFor(rootPath) {
    return isWindowsPath(rootPath) ? foldWindows : null;
  }

  // A folder of a find's matches (find.js) has the change of the folder it
  // mirrors: the compare is of whole folders.
  function changeOf(node) {
    if (node.source) node = node.source;
    if (node.before === null) return "new";
    if (node.size > node.before) return "grew";
    if (node.size < node.before) return "shrank";
    return "unchanged";
  }

  function growth(node) {
    if (node.source) node = node.source;
    return node.size - (node.before === null ? 0 : node.before);
  }

  // The n items with the largest value(item) > 0 among those offered,
  // largest first, without sorting them all.
  function top(n, value) {
    var best = [];
    var floor = 0;
    return {
      offer: function (item) {
        var v = value(item);
        if (!(v > 0) || (best.length >= n && v <= floor)) return;
        best.push({ item: item, v: v });
        if (best.length > 2 * n) {
          best.sort(byValue);
          best.length = n;
          floor = best[n - 1].v;
        }
      },
      list: function () {
        best.sort(byValue);
        if (best.length > n) best.length = n;
        return best.map(function (b) {
          return b.item;
        });
      }
    };
  }

  function byValue(a, b) {
    return b.v - a.v || (a.item.path < b.item.path ? -1 : a.item.path > b.item.path ? 1 : 0);
  }

  // What is gone keeps texts of its own: a name of the earlier tree is a
  // piece of a text of its name store, which would keep it all alive.
  function goneEntry(node, parent) {
    var copyOf = ns.model.copyOf;
    return {
      path: copyOf(node.path),
      name: copyOf(node.name),
      isFolder: node.isFolder,
      size: node.size,
      exact: node.exact,
      files: node.isFolder ? node.fileCount : 1,
      parent: parent // the current scan's folder it was in
    };
  }

  function difference(now, nowExact, before, beforeExact) {
    if (
      (nowExact === null || nowExact === undefined) &&
      (beforeExact === null || beforeExact === undefined)
    )
      return { size: now - before, exact: null };
    var n = nowExact !== null && nowExact !== undefined ? nowExact : BigInt(now);
    var b = beforeExact !== null && beforeExact !== undefined ? beforeExact : BigInt(before);
    return { size: now - before, exact: n - b };
  }

  function status(size, before) {
    return size > before ? "grew" : size < before ? "shrank" : "unchanged";
  }

  // Compares two refreshed models. Gives every folder and file of current's
  // tree its size in the earlier scan (its `before`, null when it is new)
  // and returns what the page shows of the compare; of the earlier tree only
  // the list of what is gone is kept, so that it can be let go.
  function compare(current, earlier) {
    var root = current.root;
    var old = earlier.root;
    var result = {
      caseInsensitive: false,
      earlierRoot: old ? old.path : null,
      total: difference(
        root ? root.size : 0,
        root ? root.exact : null,
        old ? old.size : 0,
        old ? old.exact : null
      ),
      files: (root ? root.fileCount : 0) - (old ? old.fileCount : 0),
      earlierTotal: old ? old.size : 0,
      earlierFiles: old ? old.fileCount : 0,
      gone: [],
      counts: { grew: 0, shrank: 0, added: 0, gone: 0, unchanged: 0 } // files
    };
    if (!root) {
      if (old) result.gone.push(goneEntry(old, null));
      result.counts.gone = old ? old.fileCount : 0;
      return result;
    }
    var now = current.columns;
    var was = earlier.columns;
    var before = {
      files: new Float64Array(now.files).fill(NaN),
      folders: new Float64Array(now.folders).fill(NaN)
    };
    current.setBefore(before);
    if (!old) {
      result.counts.added = root.fileCount;
      return result;
    }
    var fold = keyRuleFor(root.path);
    result.caseInsensitive = !!fold;
    var key =
      fold ||
      function (name) {
        return name;
      };
    var counts = result.counts;
    before.folders[root.id] = old.size;
    var pairs = [root.id, old.id];
    while (pairs.length) {
      var o = pairs.pop();
      var c = pairs.pop();
      var oldFolders = new Map();
      for (var s = was.firstChild[o]; s >= 0; s = was.nextSibling[s])
        oldFolders.set(key(was.name[s]), s);
      for (var f = now.firstChild[c]; f >= 0; f = now.nextSibling[f]) {
        var k = key(now.name[f]);
        var m = oldFolders.get(k);
        if (m !== undefined) {
          oldFolders.delete(k);
          before.folders[f] = earlier.sizeOf(m);
          pairs.push(f, m);
        } else counts.added += now.fileCount[f];
      }
      oldFolders.forEach(function (m) {
        result.gone.push(goneEntry(earlier.folderView(m), current.folderView(c)));
        counts.gone += was.fileCount[m];
      });
      var oldFiles = new Map();
      for (var a = was.firstFile[o]; a >= 0; a = was.nextFile[a])
        oldFiles.set(key(earlier.names.get(a)), a);
      for (var b = now.firstFile[c]; b >= 0; b = now.nextFile[b]) {
        var fk = key(current.names.get(b));
        var same = oldFiles.get(fk);
        if (same === undefined) {
          counts.added++;
          continue;
        }
        oldFiles.delete(fk);
        before.files[b] = was.fileSize[same];
        counts[status(now.fileSize[b], was.fileSize[same])]++;
      }
      if (oldFiles.size) {
        var in_ = current.folderView(c);
        oldFiles.forEach(function (gone) {
          result.gone.push(goneEntry(earlier.fileView(gone), in_));
          counts.gone++;
        });
      }
    }
    result.gone.sort(function (x, y) {
      return y.size - x.size || (x.path < y.path ? -1 : x.path > y.path ? 1 : 0);
    });
    return result;
  }

  // The folders below `folder` that grew most, new ones included; a folder
  // whose whole growth lies in one of its subfolders gives its place to it.
  function grewMost(folder, n) {
    var model = folder.model;
    var c = model.columns;
    var before = model.before();
    function growthOf(f) {
      var b = before.folders[f];
      return model.sizeOf(f) - (isNaN(b) ? 0 : b);
    }
    var best = top(n, function (f) {
      return growthOf(f.id);
    });
    ns.model.eachFolder(model, folder.id, function (f) {
      if (f === folder.id) return;
      var g = growthOf(f);
      if (!(g > 0)) return;
      for (var s = c.firstChild[f]; s >= 0; s = c.nextSibling[s]) if (growthOf(s) === g) return;
      best.offer(model.folderView(f));
    });
    return best.list();
  }

  // The largest files below `folder` that the earlier scan did not hold.
  function largestNew(folder, n) {
    var model = folder.model;
    var c = model.columns;
    var before = model.before().files;
    var picked = [];
    var floor = -1;
    ns.model.eachFolder(model, folder.id, function (f) {
      for (var k = c.firstFile[f]; k >= 0; k = c.nextFile[k]) {
        if (!isNaN(before[k]) || (picked.length >= n && c.fileSize[k] <= floor)) continue;
        picked.push(k);
        if (picked.length > 2 * n) {
          picked.sort(bySize);
          picked.length = n;
          floor = c.fileSize[picked[n - 1]];
        }
      }
    });
    function bySize(a, b) {
      return c.fileSize[b] - c.fileSize[a] || a - b;
    }
    var best = top(n, function (file) {
      return file.size + 1; // empty new files are new too
    });
    picked.forEach(function (k) {
      best.offer(model.fileView(k));
    });
    return best.list();
  }

  // What is gone from `folder` or below it, largest first.
  function goneBelow(result, folder) {
    return result.gone.filter(function (g) {
      for (var f = g.parent; f; f = f.parent) if (f === folder) return true;
      return false;
    });
  }

  ns.compare = {
    isWindowsPath: isWindowsPath,
    foldWindows: foldWindows,
    compare: compare,
    changeOf: changeOf,
    growth: growth,
    grewMost: grewMost,
    largestNew: largestNew,
    goneBelow: goneBelow
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
