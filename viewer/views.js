// Views of a tree in columns (model.js): one folder or file of a model,
// with the fields the page reads (path, name, parent, size, counts, marks,
// folders, files), made by the model when first asked for; and what the page
// asks of a folder's subtree (its items by size, its largest files, its
// extension table), read from the columns. Nothing here touches the page.
(function (ns) {
  "use strict";

  // The extension table's order: most bytes first, then most files.
  function byBytes(a, b) {
    return b.bytes - a.bytes || b.files - a.files || (a.ext < b.ext ? -1 : 1);
  }

  function Folder(model, id) {
    this.model = model;
    this.id = id;
    this.cache = null; // {version, folders, files, items}
  }
  Folder.prototype.isFolder = true;

  function cacheOf(view) {
    var v = view.model.version;
    if (!view.cache || view.cache.version !== v)
      view.cache = { version: v, folders: null, files: null, items: null };
    return view.cache;
  }

  Object.defineProperties(Folder.prototype, {
    path: {
      get: function () {
        return this.model.pathOfFolder(this.id);
      }
    },
    name: {
      get: function () {
        return this.model.columns.name[this.id];
      }
    },
    parent: {
      get: function () {
        var up = this.model.columns.parent[this.id];
        return up >= 0 ? this.model.folderView(up) : null;
      }
    },
    size: {
      get: function () {
        return this.model.sizeOf(this.id);
      }
    },
    exact: {
      get: function () {
        return this.model.exactOfFolder(this.id);
      }
    },
    fileCount: {
      get: function () {
        return this.model.columns.fileCount[this.id];
      }
    },
    folderCount: {
      get: function () {
        return this.model.columns.folderCount[this.id];
      }
    },
    recorded: {
      get: function () {
        var r = this.model.columns.recorded[this.id];
        return isNaN(r) ? null : r;
      }
    },
    recordedExact: {
      get: function () {
        return this.model.recordedExactOf(this.id);
      }
    },
    mismatch: {
      get: function () {
        return this.model.isMismatch(this.id);
      }
    },
    unreadable: {
      get: function () {
        return this.model.isUnreadable(this.id);
      }
    },
    before: {
      get: function () {
        var b = this.model.before();
        return b && !isNaN(b.folders[this.id]) ? b.folders[this.id] : null;
      }
    },
    // The extension that takes most of its bytes (see mainExtension).
    ext: {
      get: function () {
        return this.model.mainExtension(this.id);
      }
    },
    folders: {
      get: function () {
        var cache = cacheOf(this);
        if (!cache.folders) {
          var c = this.model.columns;
          var out = [];
          for (var s = c.firstChild[this.id]; s >= 0; s = c.nextSibling[s])
            out.push(this.model.folderView(s));
          cache.folders = out;
        }
        return cache.folders;
      }
    },
    files: {
      get: function () {
        var cache = cacheOf(this);
        if (!cache.files) {
          var c = this.model.columns;
          var out = [];
          for (var k = c.firstFile[this.id]; k >= 0; k = c.nextFile[k])
            out.push(this.model.fileView(k));
          cache.files = out;
        }
        return cache.files;
      }
    },
    items: {
      get: function () {
        return cacheOf(this).items;
      },
      set: function (items) {
        cacheOf(this).items = items;
      }
    }
  });

  function File(model, id) {
    this.model = model;
    this.id = id;
  }
  File.prototype.isFolder = false;
  Object.defineProperties(File.prototype, {
    name: {
      get: function () {
        return this.model.names.get(this.id);
      }
    },
    path: {
      get: function () {
        return this.model.pathOfFile(this.id);
      }
    },
    parent: {
      get: function () {
        return this.model.folderView(this.model.columns.fileParent[this.id]);
      }
    },
    size: {
      get: function () {
        return this.model.columns.fileSize[this.id];
      }
    },
    exact: {
      get: function () {
        return this.model.exactOfFile(this.id);
      }
    },
    ext: {
      get: function () {
        return this.model.extensionText(this.model.columns.fileExt[this.id]);
      }
    },
    before: {
      get: function () {
        var b = this.model.before();
        return b && !isNaN(b.files[this.id]) ? b.files[this.id] : null;
      }
    }
  });

  // Calls visit(folder number) for a folder and every folder below it.
  function eachFolder(model, from, visit) {
    var c = model.columns;
    var stack = [from];
    while (stack.length) {
      var f = stack.pop();
      visit(f);
      for (var s = c.firstChild[f]; s >= 0; s = c.nextSibling[s]) stack.push(s);
    }
  }

  // Calls visit(file number) for every file below a folder, or below the
  // folder a find's mirror stands for that matches (find.js).
  function eachFile(folder, visit) {
    var source = folder.source || folder;
    // A mirror's files that matched; none for an empty mirror; for a scan
    // folder, every file.
    var matched = folder.source ? (folder.result ? folder.result.matched : null) : undefined;
    if (matched === null) return;
    var c = source.model.columns;
    if (matched && source.parent === null) {
      // A find's mirror of the root holds every file that matched: read in
      // file order, which at millions of files takes a fraction of following
      // each folder's list.
      for (var k = 0; k < matched.length; k++) if (matched[k]) visit(k);
      return;
    }
    eachFolder(source.model, source.id, function (f) {
      for (var k = c.firstFile[f]; k >= 0; k = c.nextFile[k]) if (!matched || matched[k]) visit(k);
    });
  }

  // Files, bytes and extension of everything below a folder, biggest first.
  function extensionTable(folder) {
    var model = (folder.source || folder).model;
    var c = model.columns;
    var files = new Float64Array(256);
    var bytes = new Float64Array(256);
    eachFile(folder, function (k) {
      var x = c.fileExt[k];
      if (x >= files.length) {
        files = grown(files, x);
        bytes = grown(bytes, x);
      }
      files[x]++;
      bytes[x] += c.fileSize[k];
    });
    var rows = [];
    for (var x = 0; x < files.length; x++)
      if (files[x]) rows.push({ ext: model.extensionText(x), files: files[x], bytes: bytes[x] });
    return rows.sort(byBytes);
  }

  function grown(array, index) {
    var more = new Float64Array(Math.max(2 * array.length, index + 1));
    more.set(array);
    return more;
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
    var model = (folder.source || folder).model;
    var c = model.columns;
    var kept = !folder.source && folder.parent === null && model.topFiles(n);
    if (kept) return kept.map(model.fileView).sort(bySizeDesc);
    var best = [];
    var floor = -1;
    eachFile(folder, function (k) {
      var size = c.fileSize[k];
      if (best.length >= n && size <= floor) return;
      best.push(k);
      if (best.length > 2 * n) {
        best.sort(byNumberSize);
        best.length = n;
        floor = c.fileSize[best[n - 1]];
      }
    });
    function byNumberSize(a, b) {
      return c.fileSize[b] - c.fileSize[a] || a - b;
    }
    best = best.map(model.fileView).sort(bySizeDesc);
    if (best.length > n) best.length = n;
    return best;
  }

  function bySizeDesc(a, b) {
    return b.size - a.size || (a.path < b.path ? -1 : a.path > b.path ? 1 : 0);
  }

  // The chain of folders from the root down to this one.
  function ancestry(folder) {
    var chain = [];
    for (var f = folder; f; f = f.parent) chain.push(f);
    return chain.reverse();
  }

  ns.views = {
    byBytes: byBytes,
    Folder: Folder,
    File: File,
    eachFolder: eachFolder,
    eachFile: eachFile,
    extensionTable: extensionTable,
    itemsOf: itemsOf,
    largestFiles: largestFiles,
    ancestry: ancestry
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
