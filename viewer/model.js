// Records in, a tree of folders and files out. Folders are known by the exact
// path text vorlith printed for them; a FileRecord or SubfolderRecord names
// its parent folder, so most of the tree is linked by the records
// themselves. A folder known only as a "parent" (its own SubfolderRecord comes
// after everything below it, or never when the scan was cut short) is hung
// below its parent by splitting its path by the rule the programs join paths:
// the directory path, then "\" (or "/" on Linux) unless the directory path is
// empty, ends in a separator or is a bare drive such as "D:", then the name.
(function (ns) {
  "use strict";

  function isSeparator(c) {
    return c === "\\" || c === "/";
  }

  function isBareDrive(path) {
    return path.length === 2 && path[1] === ":" && /[A-Za-z]/.test(path[0]);
  }

  // Whether joining a name to this directory path puts a separator between.
  function joinAddsSeparator(dir) {
    return dir.length > 0 && !isSeparator(dir[dir.length - 1]) && !isBareDrive(dir);
  }

  // The name of an entry, given its path and the directory path it was
  // joined to. An extended-length directory (\\?\...) is rebuilt by the
  // join, so its entries need not begin with it; their name is then what
  // follows the last separator.
  function entryName(path, dir) {
    if (path.length > dir.length && path.lastIndexOf(dir, 0) === 0) {
      var name = path.slice(dir.length);
      if (joinAddsSeparator(dir) && isSeparator(name[0])) name = name.slice(1);
      if (name.length) return name;
    }
    return lastComponent(path);
  }

  function lastComponent(path) {
    var i = path.length - 1;
    while (i > 0 && isSeparator(path[i])) i--;
    for (var j = i; j >= 0; j--) if (isSeparator(path[j])) return path.slice(j + 1, i + 1);
    if (/^[A-Za-z]:./.test(path)) return path.slice(2);
    return path;
  }

  // The directory path that was joined with a name to make this path, when
  // no record says: the text before the last separator, or through it (a
  // directory typed with a trailing separator keeps it) when that is a known
  // folder; "D:" for "D:name". Null when the path has no parent.
  function splitParent(path, isKnown) {
    for (var i = path.length - 2; i >= 0; i--) {
      if (!isSeparator(path[i])) continue;
      var through = path.slice(0, i + 1);
      var before = path.slice(0, i);
      if (isKnown(through) || !(i > 0 && joinAddsSeparator(before))) return through;
      return before;
    }
    if (/^[A-Za-z]:[^\\/]/.test(path)) return path.slice(0, 2);
    return null;
  }

  function extensionOf(name) {
    var dot = name.lastIndexOf(".");
    if (dot <= 0 || dot === name.length - 1) return "";
    return name.slice(dot + 1).toLowerCase();
  }

  // What a folder says of itself beside its contents, as the marks on the
  // page read it: declared once here, for the scan's folders and for every
  // stand-in that shows one (a find's folders, find.js), with the value a
  // folder has before any record says otherwise.
  var FOLDER_MARKS = {
    recorded: null, // total of its SubfolderRecord (a Number)
    recordedExact: null, // the same as a BigInt when above 2^53
    mismatch: false, // the recorded total differs from the sum below it
    unreadable: false // the tool that made the file could not list it
  };

  // Gives `to` the marks of folder `from` (the defaults when from is null).
  function copyMarks(from, to) {
    for (var key in FOLDER_MARKS) to[key] = from ? from[key] : FOLDER_MARKS[key];
  }

  function Folder(path) {
    this.path = path;
    this.name = path;
    this.parent = null;
    this.linked = false; // placed by a SubfolderRecord
    this.folders = [];
    this.files = [];
    copyMarks(null, this);
    this.size = 0; // sum of the files held below it
    this.exact = null; // the same as a BigInt when it cannot be a Number
    this.fileCount = 0;
    this.folderCount = 0;
    this.items = null; // folders and files by size, largest first
    this.checkRepeats = false;
    this.before = null; // its size in an earlier scan compared with this one
  }
  Folder.prototype.isFolder = true;

  // A file keeps its path as printed; its name is worked out when asked
  // for, so that a million files hold one string each.
  function File(path, parent, size, exact, ext) {
    this.path = path;
    this.parent = parent;
    this.size = size;
    this.exact = exact;
    this.ext = ext;
    this.before = null; // its size in an earlier scan compared with this one
  }
  Object.defineProperty(File.prototype, "name", {
    get: function () {
      return entryName(this.path, this.parent.path);
    }
  });
  File.prototype.isFolder = false;

  function createModel() {
    var folders = new Map();
    var unplaced = new Set(); // folders no SubfolderRecord has placed yet
    var counts = { records: 0, repeats: 0, changed: 0, progress: 0, complete: 0 };
    var dirty = false;
    var anyExact = false;
    var model = { root: null, counts: counts, folders: folders, extensions: [] };
    // Most records name the same parent as the one before.
    var lastParentText = null;
    var lastParent = null;
    var extensions = new Map(); // one string per extension, shared by its files
    // Hard links as ncdu and gdu files mark them: one group per inode, whose
    // size counts once in every folder that holds any of its links.
    var links = new Map();
    model.links = links;

    function folderFor(path) {
      var f = folders.get(path);
      if (!f) {
        f = new Folder(path);
        folders.set(path, f);
        unplaced.add(f);
      }
      return f;
    }

    function link(child, parent) {
      if (child.parent === parent) return true;
      for (var up = parent; up; up = up.parent) if (up === child) return false; // would make a cycle
      if (child.parent) {
        var list = child.parent.folders;
        list.splice(list.indexOf(child), 1);
      }
      child.parent = parent;
      parent.folders.push(child);
      return true;
    }

    model.add = function (record) {
      counts.records++;
      if (record.kind === "file") {
        var dir;
        if (record.parent === lastParentText) dir = lastParent;
        else {
          dir = folderFor(record.parent);
          lastParentText = record.parent;
          lastParent = dir;
        }
        // A repeated visit sends a folder's files again, and its run may
        // follow the first one directly (two workers visiting the same folder
        // at once), so any folder that gets a second file is checked for
        // repeats on the next refresh.
        if (dir.files.length) dir.checkRepeats = true;
        var ext = extensionOf(entryName(record.path, record.parent));
        var known = extensions.get(ext);
        if (known === undefined) extensions.set(ext, (known = ext));
        var file = new File(record.path, dir, record.size, record.exact, known);
        dir.files.push(file);
        if (record.link) {
          var group = links.get(record.link.key);
          if (!group)
            links.set(
              record.link.key,
              (group = { ino: record.link.ino, nlink: record.link.nlink, files: [] })
            );
          group.files.push(file);
        }
        if (record.exact !== null) anyExact = true;
        dirty = true;
      } else if (record.kind === "folder") {
        var child = folderFor(record.path);
        if (child.recorded !== null) counts.repeats++;
        child.recorded = record.size;
        child.recordedExact = record.exact;
        if (record.unreadable) child.unreadable = true;
        if (record.exact !== null) anyExact = true;
        if (!child.linked) {
          var parent = folderFor(record.parent);
          if (parent !== child && link(child, parent)) {
            child.name = entryName(record.path, record.parent);
            child.linked = true;
            unplaced.delete(child);
          }
        }
        dirty = true;
      } else if (record.kind === "progress") {
        counts.progress++;
      } else if (record.kind === "complete") {
        counts.complete++;
      }
    };

    // Keeps one file per path: the first place it came, the size it had
    // last.
    function dropRepeats() {
      folders.forEach(function (f) {
        if (!f.checkRepeats) return;
        f.checkRepeats = false;
        var seen = new Map();
        var kept = [];
        for (var i = 0; i < f.files.length; i++) {
          var file = f.files[i];
          var first = seen.get(file.path);
          if (first === undefined) {
            seen.set(file.path, file);
            kept.push(file);
            continue;
          }
          counts.repeats++;
          if (first.size !== file.size || String(first.exact) !== String(file.exact)) {
            counts.changed++;
            first.size = file.size;
            first.exact = file.exact;
          }
        }
        f.files = kept;
      });
    }

    // The root is the folder every unplaced folder leads up to by splitting
    // (for a complete scan, the one folder no SubfolderRecord names). The
    // others are hung below their split parents, made as needed.
    function placeUnplaced() {
      if (model.root && !model.root.linked) unplaced.add(model.root);
      var list = Array.from(unplaced);
      if (!list.length) return;
      var isKnown = function (p) {
        return folders.has(p);
      };
      var chains = list.map(function (f) {
        var chain = [f.path];
        var seen = new Set(chain);
        for (
          var p = splitParent(f.path, isKnown);
          p !== null && !seen.has(p);
          p = splitParent(p, isKnown)
        ) {
          chain.push(p);
          seen.add(p);
        }
        return chain;
      });
      // The nearest path on every chain is the root.
      var rootPath = null;
      var first = chains[0];
      for (var i = 0; i < first.length && rootPath === null; i++) {
        var candidate = first[i];
        var onAll = chains.every(function (c) {
          return c.indexOf(candidate) >= 0;
        });
        if (onAll) rootPath = candidate;
      }
      if (rootPath === null)
        rootPath = list.reduce(function (a, b) {
          return a.path.length <= b.path.length ? a : b;
        }).path;
      var root = folderFor(rootPath);
      unplaced.delete(root);
      if (root.parent) {
        var siblings = root.parent.folders;
        siblings.splice(siblings.indexOf(root), 1);
        root.parent = null;
        root.linked = false;
      }
      root.name = rootPath;
      chains.forEach(function (chain) {
        var rootAt = chain.indexOf(rootPath);
        for (var k = 0; k < chain.length; k++) {
          var f = folderFor(chain[k]);
          unplaced.delete(f);
          if (f === root) break;
          if (k > 0 && (f.linked || f.parent)) break; // already hangs below the root
          var up = rootAt > k ? folderFor(chain[k + 1]) : root;
          f.name = entryName(f.path, up.path);
          link(f, up);
          if (up === root) break;
        }
      });
      model.root = root;
    }

    // What each folder's sum must give back for hard links counted more
    // than once below it: a folder with c links of an inode below it counts
    // c - 1 of them too many, of which its subfolders already gave back
    // their own share.
    function sharedBytes() {
      var back = new Map();
      links.forEach(function (group) {
        if (group.files.length < 2) return;
        var size = group.files[0].size;
        var counts = new Map();
        group.files.forEach(function (file) {
          for (var f = file.parent; f; f = f.parent) counts.set(f, (counts.get(f) || 0) + 1);
        });
        counts.forEach(function (c, f) {
          if (c < 2) return;
          back.set(f, (back.get(f) || 0) + (c - 1) * size);
          if (f.parent) back.set(f.parent, (back.get(f.parent) || 0) - (c - 1) * size);
        });
      });
      return back;
    }

    function aggregate(root) {
      // Iterative post-order walk: deep trees must not exhaust the stack.
      var order = [];
      var stack = [root];
      while (stack.length) {
        var f = stack.pop();
        order.push(f);
        for (var i = 0; i < f.folders.length; i++) stack.push(f.folders[i]);
      }
      var big = anyExact;
      var back = links.size ? sharedBytes() : null;
      for (var j = order.length - 1; j >= 0; j--) {
        var d = order[j];
        var size = 0;
        var count = d.files.length;
        var sub = d.folders.length;
        for (var a = 0; a < d.files.length; a++) size += d.files[a].size;
        for (var b = 0; b < d.folders.length; b++) {
          size += d.folders[b].size;
          count += d.folders[b].fileCount;
          sub += d.folders[b].folderCount;
        }
        if (back && back.has(d)) size -= back.get(d);
        d.size = size;
        d.fileCount = count;
        d.folderCount = sub;
        d.items = null;
        if (size > Number.MAX_SAFE_INTEGER) big = true;
      }
      if (big && typeof BigInt === "function") {
        for (var m = order.length - 1; m >= 0; m--) {
          var e = order[m];
          var total = BigInt(0);
          for (var x = 0; x < e.files.length; x++)
            total += e.files[x].exact !== null ? e.files[x].exact : BigInt(e.files[x].size);
          for (var y = 0; y < e.folders.length; y++) total += e.folders[y].exact;
          if (back && back.has(e)) total -= BigInt(back.get(e));
          e.exact = total;
        }
      }
      // A SubfolderRecord carries the folder's total as a 64-bit sum.
      for (var n = 0; n < order.length; n++) {
        var g = order[n];
        g.mismatch = false;
        if (g.recorded === null) continue;
        if (g.exact !== null && g.exact !== undefined) {
          var rec = g.recordedExact !== null ? g.recordedExact : BigInt(g.recorded);
          g.mismatch = rec !== BigInt.asUintN(64, g.exact);
        } else if (g.recordedExact === null) {
          g.mismatch = g.recorded !== g.size;
        } else {
          g.mismatch = true;
        }
      }
      model.folderTotal = order.length;
    }

    // Brings the derived figures up to date with the records added so far.
    model.refresh = function () {
      if (!dirty && model.root && !unplaced.size) return false;
      dropRepeats();
      placeUnplaced();
      if (!model.root) return false;
      aggregate(model.root);
      model.extensions = extensionTable(model.root);
      dirty = false;
      return true;
    };

    return model;
  }

  // Files, bytes and extension of everything below a folder, biggest first.
  function extensionTable(root) {
    var table = new Map();
    var stack = [root];
    while (stack.length) {
      var f = stack.pop();
      for (var i = 0; i < f.files.length; i++) {
        var file = f.files[i];
        var row = table.get(file.ext);
        if (!row) table.set(file.ext, (row = { ext: file.ext, files: 0, bytes: 0 }));
        row.files++;
        row.bytes += file.size;
      }
      for (var j = 0; j < f.folders.length; j++) stack.push(f.folders[j]);
    }
    return Array.from(table.values()).sort(function (a, b) {
      return b.bytes - a.bytes || b.files - a.files || (a.ext < b.ext ? -1 : 1);
    });
  }

  // A folder's children, folders and files together, largest first
  // (equal sizes by name), cached until the next refresh.
  function itemsOf(folder) {
    if (!folder.items) {
      folder.items = folder.folders.concat(folder.files).sort(function (a, b) {
        return b.size - a.size || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
      });
    }
    return folder.items;
  }

  // The n largest files anywhere below a folder, largest first.
  function largestFiles(folder, n) {
    var best = [];
    var floor = -1;
    var stack = [folder];
    while (stack.length) {
      var f = stack.pop();
      for (var i = 0; i < f.files.length; i++) {
        var file = f.files[i];
        if (best.length >= n && file.size <= floor) continue;
        best.push(file);
        if (best.length > 2 * n) {
          best.sort(bySizeDesc);
          best.length = n;
          floor = best[n - 1].size;
        }
      }
      for (var j = 0; j < f.folders.length; j++) stack.push(f.folders[j]);
    }
    best.sort(bySizeDesc);
    if (best.length > n) best.length = n;
    return best;
  }

  function bySizeDesc(a, b) {
    return b.size - a.size || (a.path < b.path ? -1 : a.path > b.path ? 1 : 0);
  }

  // The chain of folders from the root down to this one.
  function ancestry(folder) {
    var chain = [];
    for (var f = folder; f; f = f.parent) chain.unshift(f);
    return chain;
  }

  ns.model = {
    createModel: createModel,
    copyMarks: copyMarks,
    entryName: entryName,
    splitParent: splitParent,
    extensionOf: extensionOf,
    itemsOf: itemsOf,
    largestFiles: largestFiles,
    extensionTable: extensionTable,
    ancestry: ancestry
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
