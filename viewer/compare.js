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

  function each(folder, visit) {
    var stack = [folder];
    while (stack.length) {
      var f = stack.pop();
      visit(f);
      for (var i = 0; i < f.folders.length; i++) stack.push(f.folders[i]);
    }
  }

  function goneEntry(node, parent) {
    return {
      path: node.path,
      name: node.name,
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

  // Compares two refreshed models. Sets `before` on every node of
  // current's tree and returns what the page shows of the compare. The
  // earlier tree is taken apart on the way (each folder's lists are dropped
  // once matched), so that its memory can be reclaimed while the match runs.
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
    each(root, function (f) {
      f.before = null;
      for (var i = 0; i < f.files.length; i++) f.files[i].before = null;
    });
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
    root.before = old.size;
    var pairs = [root, old];
    while (pairs.length) {
      var o = pairs.pop();
      var c = pairs.pop();
      var oldFolders = new Map();
      for (var i = 0; i < o.folders.length; i++)
        oldFolders.set(key(o.folders[i].name), o.folders[i]);
      for (var j = 0; j < c.folders.length; j++) {
        var f = c.folders[j];
        var k = key(f.name);
        var m = oldFolders.get(k);
        if (m) {
          oldFolders.delete(k);
          f.before = m.size;
          pairs.push(f, m);
        } else counts.added += f.fileCount;
      }
      oldFolders.forEach(function (m) {
        result.gone.push(goneEntry(m, c));
        counts.gone += m.fileCount;
      });
      var oldFiles = new Map();
      for (var a = 0; a < o.files.length; a++) oldFiles.set(key(o.files[a].name), o.files[a]);
      for (var b = 0; b < c.files.length; b++) {
        var file = c.files[b];
        var fk = key(file.name);
        var was = oldFiles.get(fk);
        if (!was) {
          counts.added++;
          continue;
        }
        oldFiles.delete(fk);
        file.before = was.size;
        counts[changeOf(file)]++;
      }
      oldFiles.forEach(function (was) {
        result.gone.push(goneEntry(was, c));
        counts.gone++;
      });
      o.files = [];
      o.folders = [];
      o.items = null;
    }
    result.gone.sort(function (x, y) {
      return y.size - x.size || (x.path < y.path ? -1 : x.path > y.path ? 1 : 0);
    });
    return result;
  }

  // The folders below `folder` that grew most, new ones included; a folder
  // whose whole growth lies in one of its subfolders gives its place to it.
  function grewMost(folder, n) {
    var best = top(n, growth);
    each(folder, function (f) {
      if (f === folder) return;
      var g = growth(f);
      if (!(g > 0)) return;
      for (var i = 0; i < f.folders.length; i++) if (growth(f.folders[i]) === g) return;
      best.offer(f);
    });
    return best.list();
  }

  // The largest files below `folder` that the earlier scan did not hold.
  function largestNew(folder, n) {
    var best = top(n, function (file) {
      return file.size + 1; // empty new files are new too
    });
    each(folder, function (f) {
      for (var i = 0; i < f.files.length; i++)
        if (f.files[i].before === null) best.offer(f.files[i]);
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
