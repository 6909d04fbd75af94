// Records in, a tree of folders and files out. Folders are known by the exact
// path text vorlith printed for them; a FileRecord or SubfolderRecord names
// its parent folder, so most of the tree is linked by the records
// themselves. A folder known only as a "parent" (its own SubfolderRecord comes
// after everything below it, or never when the scan was cut short) is hung
// below its parent by splitting its path by the rule the programs join paths:
// the directory path, then "\" (or "/" on Linux) unless the directory path is
// empty, ends in a separator or is a bare drive such as "D:", then the name.
//
// The tree is kept in columns: typed arrays indexed by folder number and by
// file number, file names in one pooled store (names.js). Every folder's
// totals (bytes, files and folders below it) and the extension table are
// brought up to date as each record arrives; refresh() does only what needs
// the whole tree (the root, hard links shared below a folder, sums beyond
// 2^53, the marks). Where the page wants objects, a view of one folder or
// file (views.js) is made when first asked for (folderView, fileView) and
// kept, so that the same item is always the same object.
(function (ns) {
  "use strict";

  var MAX_EXACT = Number.MAX_SAFE_INTEGER;
  var TOP_KEPT = 64; // the largest files of the whole scan kept as records arrive

  var isSeparator = ns.reading.isSeparator;
  var hashOfText = ns.reading.hashOfText;
  var joinAddsSeparator = ns.reading.joinAddsSeparator;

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

  // The same text in a string of its own. A path read from a line is a
  // piece of the text of its whole chunk, which it would keep alive (a name
  // from the name store likewise); the concatenation is flattened into a
  // new string by the slice.
  function copyOf(text) {
    return (" " + text).slice(1);
  }

  // A typed array of this length holding the old one's values (as many as
  // fit), the rest `fill` (or 0).
  function resized(array, length, fill) {
    if (length <= array.length) return array.slice(0, length);
    var next = new array.constructor(length);
    next.set(array);
    if (fill !== 0) next.fill(fill, array.length);
    return next;
  }

  // Folders by path: number(path, hash) is the number of the folder of
  // that path (its hashOfText given), or -1; add(id, hash) puts folder id
  // (whose path is paths[id]) in. Open addressing over typed arrays, which
  // a million folders fill far faster than a Map of their paths.
  function createPathIndex(paths) {
    var hashes = new Int32Array(1024); // per folder, the hash of its path
    var slots = new Int32Array(2048).fill(-1); // a folder's number there, -1 for none
    var count = 0;
    function place(id) {
      var mask = slots.length - 1;
      for (var i = hashes[id] & mask; ; i = (i + 1) & mask)
        if (slots[i] < 0) {
          slots[i] = id;
          return;
        }
    }
    return {
      number: function (path, hash) {
        var mask = slots.length - 1;
        for (var i = hash & mask; ; i = (i + 1) & mask) {
          var id = slots[i];
          if (id < 0 || (hashes[id] === hash && paths[id] === path)) return id;
        }
      },
      add: function (id, hash) {
        if (id >= hashes.length) hashes = resized(hashes, Math.max(2 * hashes.length, id + 1), 0);
        hashes[id] = hash;
        if (2 * ++count > slots.length) {
          var old = slots;
          slots = new Int32Array(2 * old.length).fill(-1);
          for (var j = 0; j < old.length; j++) if (old[j] >= 0) place(old[j]);
        }
        place(id);
      }
    };
  }

  // The columns by folder and by file, with the value of a folder or file
  // that nothing has set yet.
  var FOLDER_COLUMNS = {
    parent: -1,
    firstChild: -1,
    lastChild: -1,
    nextSibling: -1,
    firstFile: -1,
    lastFile: -1,
    ownFiles: 0,
    size: 0,
    fileCount: 0,
    folderCount: 0,
    recorded: NaN,
    flags: 0,
    join: 0
  };
  var FILE_COLUMNS = { fileParent: 0, fileSize: 0, fileExt: 0, nextFile: 0 };

  var LINKED = 1; // placed by a SubfolderRecord
  var UNREADABLE = 2; // the tool that made the file could not list it
  var MISMATCH = 4; // its recorded total differs from what is below it
  var UNPLACED = 8; // known by its path, and no SubfolderRecord has placed it yet

  // Separator a folder's files were joined with: none known yet, "\", "/", none.
  var JOINS = [null, "\\", "/", ""];

  // options.searchable: false for a tree that no find will search (an
  // earlier scan read for a compare), whose name store then keeps no
  // search aids. options.bytes: the size of the file it is read from, when
  // known.
  function createModel(options) {
    // Room for the records a file of this many bytes holds, at some 160
    // bytes a FileRecord and ten files a folder, so that the columns of a
    // large scan need not grow (and be copied) again and again; compact()
    // gives back what is left over.
    var bytes = (options && options.bytes) || 0;
    var folderCap = Math.max(1024, Math.ceil(bytes / 1600));
    var fileCap = Math.max(4096, Math.ceil(bytes / 160));
    var c = {
      // folders
      folders: 0,
      parent: new Int32Array(folderCap).fill(-1),
      firstChild: new Int32Array(folderCap).fill(-1),
      lastChild: new Int32Array(folderCap).fill(-1),
      nextSibling: new Int32Array(folderCap).fill(-1),
      firstFile: new Int32Array(folderCap).fill(-1),
      lastFile: new Int32Array(folderCap).fill(-1),
      ownFiles: new Int32Array(folderCap), // files directly in it
      size: new Float64Array(folderCap), // bytes of the files below it, links counted per name
      fileCount: new Int32Array(folderCap),
      folderCount: new Int32Array(folderCap),
      recorded: new Float64Array(folderCap).fill(NaN), // its SubfolderRecord's total; NaN: none
      flags: new Uint8Array(folderCap),
      join: new Uint8Array(folderCap), // index into JOINS
      path: [],
      name: [],
      // files
      files: 0,
      fileParent: new Int32Array(fileCap),
      fileSize: new Float64Array(fileCap),
      fileExt: new Int32Array(fileCap),
      nextFile: new Int32Array(fileCap)
    };
    var names = ns.names.createNameStore(options);
    var byPath = createPathIndex(c.path);
    // The folders marked UNPLACED: how many, and the root once it is
    // to be placed again (after the folders in number order).
    var unplaced = { count: 0, root: -1 };
    var counts = { records: 0, repeats: 0, changed: 0, progress: 0, complete: 0 };
    var dirty = false;
    var version = 0; // counts the refreshes that changed something; views cache by it
    var rootId = -1;
    var anyExact = false;
    var fileExact = new Map(); // file -> BigInt, for sizes above 2^53
    var filePath = new Map(); // file -> its path, where it is not its folder's path joined with its name
    var recordedExact = new Map(); // folder -> BigInt
    var folderExact = null; // folder -> BigInt sums, worked out by refresh when any is needed
    var shared = null; // Float64Array: bytes a folder counts twice through hard links, or null
    // The extension table: per extension number its text, files and bytes.
    var extNumber = new Map(); // extension as spelt in a name -> number
    var extText = [];
    var extFiles = [];
    var extBytes = [];
    // Folders that may hold repeated files: name -> file, for their files.
    var repeatCheck = new Map();
    var runFirstName = null; // the name of the first file of the current run
    var runFirstBytes = null; // the same in UTF-8, once asked for
    var extByKey = new Map(); // a short ASCII extension's bytes as a number -> extension number
    var encoder = new TextEncoder();
    // The largest files, kept while no file changes size.
    var top = [];
    var topFloor = -1;
    var topValid = true;
    // Most records name the same parent as the one before.
    var lastParentText = null;
    var lastParent = -1;
    // Hard links as ncdu and gdu files mark them: one group per inode, whose
    // size counts once in every folder that holds any of its links.
    var links = new Map();
    var before = null; // {files, folders}: sizes in an earlier scan (compare.js)
    var folderViews = [];
    var fileViews = new Map();

    var model = { counts: counts, links: links, names: names, columns: c };

    // A folder known by its path, as records name it.
    function resizeFolders(cap) {
      folderCap = cap;
      for (var key in FOLDER_COLUMNS) c[key] = resized(c[key], cap, FOLDER_COLUMNS[key]);
    }
    function resizeFiles(cap) {
      fileCap = cap;
      for (var key in FILE_COLUMNS) c[key] = resized(c[key], cap, FILE_COLUMNS[key]);
    }

    // Gives back the room the columns grew into beyond what they hold, for
    // a tree read to its end (one that grows again grows them again).
    model.compact = function () {
      if (fileCap > c.files) resizeFiles(Math.max(1, c.files));
      if (folderCap > c.folders) resizeFolders(Math.max(1, c.folders));
    };

    // own: the text is a string of its own, no piece of a larger one;
    // hash: its hashOfText.
    function newFolder(text, own, hash) {
      var path = own ? text : copyOf(text);
      var id = nextFolder(path, path);
      byPath.add(id, hash);
      markUnplaced(id);
      return id;
    }

    // The next folder number, with its path (null for a folder of a nested
    // tree, whose path is made from its parents' names) and its name.
    function nextFolder(path, name) {
      var id = c.folders++;
      if (id === folderCap) resizeFolders(2 * folderCap);
      c.path.push(path);
      c.name.push(name);
      return id;
    }

    // The folder of a path, made when none is known; hash: its
    // hashOfText, where the caller has it.
    function folderFor(path, own, hash) {
      var h = hash === undefined ? hashOfText(path) : hash;
      var id = byPath.number(path, h);
      return id < 0 ? newFolder(path, own, h) : id;
    }

    // Adds a subtree's figures to a folder and every folder above it.
    function addUp(from, bytes, files, folders) {
      for (var f = from; f >= 0; f = c.parent[f]) {
        c.size[f] += bytes;
        c.fileCount[f] += files;
        c.folderCount[f] += folders;
      }
    }

    function unlink(child) {
      var up = c.parent[child];
      if (up < 0) return;
      addUp(up, -c.size[child], -c.fileCount[child], -1 - c.folderCount[child]);
      var prev = -1;
      for (var s = c.firstChild[up]; s !== child; s = c.nextSibling[s]) prev = s;
      if (prev < 0) c.firstChild[up] = c.nextSibling[child];
      else c.nextSibling[prev] = c.nextSibling[child];
      if (c.lastChild[up] === child) c.lastChild[up] = prev;
      c.nextSibling[child] = -1;
      c.parent[child] = -1;
    }

    function link(child, up) {
      if (c.parent[child] === up) return true;
      for (var f = up; f >= 0; f = c.parent[f]) if (f === child) return false; // would make a cycle
      unlink(child);
      c.parent[child] = up;
      if (c.lastChild[up] < 0) c.firstChild[up] = child;
      else c.nextSibling[c.lastChild[up]] = child;
      c.lastChild[up] = child;
      addUp(up, c.size[child], c.fileCount[child], 1 + c.folderCount[child]);
      return true;
    }

    function extensionNumber(name) {
      var dot = name.lastIndexOf(".");
      return extensionSpelt(dot <= 0 || dot === name.length - 1 ? "" : name.slice(dot + 1));
    }

    function extensionSpelt(spelt) {
      var n = extNumber.get(spelt);
      if (n !== undefined) return n;
      var ext = spelt.toLowerCase();
      n = extNumber.get(ext);
      if (n === undefined) {
        n = extText.length;
        extText.push(ext);
        extFiles.push(0);
        extBytes.push(0);
        extNumber.set(ext, n);
      }
      extNumber.set(spelt, n);
      return n;
    }

    // The same for a name in UTF-8 bytes [from, to): an extension of up to
    // six ASCII bytes is looked up by a number made of its bytes, with no
    // string made (up to three bytes make a small integer, which a Map
    // finds without a number object of its own).
    function extensionOfBytes(bytes, from, to) {
      var dot = to - 1;
      while (dot >= from && bytes[dot] !== 46) dot--;
      if (dot <= from || dot === to - 1) return extensionSpelt("");
      var n = to - dot - 1;
      if (n <= 6) {
        var key = 0;
        for (var i = dot + 1; i < to && key >= 0; i++)
          key = bytes[i] > 127 ? -1 : key * 256 + bytes[i];
        if (key >= 0) {
          key = n <= 3 ? key * 4 + n : key * 8 + n; // the first below 2^26, the second from 2^27 on
          var x = extByKey.get(key);
          if (x === undefined)
            extByKey.set(key, (x = extensionSpelt(decodeName(bytes, dot + 1, to, true))));
          return x;
        }
      }
      return extensionSpelt(decodeName(bytes, dot + 1, to, false));
    }

    function decodeName(bytes, from, to, ascii) {
      return ns.reading.stringOf(bytes, from, to, ascii);
    }

    function offerTop(k, size) {
      if (!topValid || (top.length >= TOP_KEPT && size <= topFloor)) return;
      top.push(k);
      if (top.length > 2 * TOP_KEPT) {
        top.sort(byFileSize);
        top.length = TOP_KEPT;
        topFloor = c.fileSize[top[TOP_KEPT - 1]];
      }
    }

    function byFileSize(a, b) {
      return c.fileSize[b] - c.fileSize[a] || a - b;
    }

    // A repeated visit sends a folder's files again. A folder is checked for
    // repeats from the moment it may hold one: when its files come in a
    // second run (records of another folder came between), or a file comes
    // with the name of its first file again (a second run right after the
    // first, as two workers visiting the same folder at once send).
    function repeatsOf(dir) {
      var seen = repeatCheck.get(dir);
      if (!seen) {
        seen = new Map();
        for (var k = c.firstFile[dir]; k >= 0; k = c.nextFile[k]) seen.set(names.get(k), k);
        repeatCheck.set(dir, seen);
      }
      return seen;
    }

    // Keeps one file per name and folder: the first place it came, the
    // size it had last.
    function repeated(first, size, exact) {
      counts.repeats++;
      var was = c.fileSize[first];
      var wasExact = fileExact.has(first) ? fileExact.get(first) : null;
      if (was === size && String(wasExact) === String(exact)) return;
      counts.changed++;
      c.fileSize[first] = size;
      if (exact !== null) fileExact.set(first, exact);
      else fileExact.delete(first);
      addUp(c.fileParent[first], size - was, 0, 0);
      extBytes[c.fileExt[first]] += size - was;
      topValid = false;
      dirty = true;
    }

    // A file: the path of its parent folder, its name, its size (and the
    // exact BigInt when above 2^53), the separator its path was joined
    // with ("\", "/" or "") or null with path, the path as given, when it is
    // not its parent's path joined with its name.
    function addFile(parentText, name, size, exact, join, path) {
      return fileIn(parentOf(parentText), name, size, exact, join, path);
    }

    function parentOf(parentText) {
      return parentText === lastParentText ? lastParent : folderFor(parentText);
    }

    // The same for a file in folder dir (a number from folderFor).
    function fileIn(dir, name, size, exact, join, path) {
      counts.records++;
      var newRun = false;
      if (dir !== lastParent) {
        newRun = c.ownFiles[dir] > 0;
        lastParentText = c.path[dir];
        lastParent = dir;
        runFirstName = name;
        runFirstBytes = null;
      }
      return fileInto(dir, newRun, name, size, exact, join, path);
    }

    // A file in folder dir; newRun: the records of another folder came
    // between this one's last file and this. Returns the file's number, or
    // undefined for a repeat of a file the folder holds.
    function fileInto(dir, newRun, name, size, exact, join, path) {
      if (c.ownFiles[dir] > 0) {
        var seen = repeatCheck.get(dir);
        if (!seen && (newRun || name === firstNameOfRun())) seen = repeatsOf(dir);
        if (seen) {
          var first = seen.get(name);
          if (first !== undefined) {
            repeated(first, size, exact);
            return;
          }
        }
      }
      var k = newFile(dir, size);
      names.add(name);
      if (exact !== null) {
        fileExact.set(k, exact);
        anyExact = true;
      }
      if (path !== null || (c.join[dir] && JOINS[c.join[dir]] !== join)) {
        filePath.set(k, path !== null ? path : folderPath(dir) + join + name);
      } else if (!c.join[dir]) c.join[dir] = JOINS.indexOf(join);
      if (seen) seen.set(name, k);
      counted(k, dir, extensionNumber(name), size);
      return k;
    }

    // A file whose name is the UTF-8 bytes [from, to) of `bytes` (valid
    // UTF-8, all ASCII when `ascii`), its size exact, its path its parent's
    // joined with its name: as addFile, without a string of the name where
    // no repeat is to be looked for, which is nearly always.
    function addFileBytes(parentText, bytes, from, to, size, join, ascii) {
      return fileBytesIn(parentOf(parentText), bytes, from, to, size, join, ascii);
    }

    function fileBytesIn(dir, bytes, from, to, size, join, ascii) {
      if (dir !== lastParent && !c.ownFiles[dir]) {
        // The first file of a folder starts its run, and no repeat is to
        // be looked for: its name is kept as bytes.
        lastParentText = c.path[dir];
        lastParent = dir;
        runFirstName = null;
        runFirstBytes = bytes.slice(from, to);
      } else if (dir !== lastParent || repeatCheck.has(dir) || isRunFirstName(bytes, from, to)) {
        var first = fileIn(dir, decodeName(bytes, from, to, ascii), size, null, join, null);
        if (!runFirstBytes) runFirstBytes = bytes.slice(from, to);
        return first;
      }
      counts.records++;
      var k = newFile(dir, size);
      names.addBytes(bytes, from, to, ascii);
      if (c.join[dir] && JOINS[c.join[dir]] !== join)
        filePath.set(k, folderPath(dir) + join + decodeName(bytes, from, to, ascii));
      else if (!c.join[dir]) c.join[dir] = JOINS.indexOf(join);
      counted(k, dir, extensionOfBytes(bytes, from, to), size);
      return k;
    }

    // Files of folder dir, one after another, as a reader in a worker
    // packs them: file j's name is the bytes up to ends[e + j] in `bytes`,
    // beginning at `from` for the first and one past the end of the one
    // before for the others (a NUL lies between each two); its size is
    // sizes[s + j]. As fileBytesIn one by one, but a run of files that are
    // no repeats and whose paths are their folder's joined with their names
    // goes in together: their names copied as one, the run added up the
    // tree once.
    function runIn(dir, bytes, from, ends, e, count, sizes, s, join, ascii) {
      var to = ends[e];
      fileBytesIn(dir, bytes, from, to, sizes[s], join, ascii);
      from = to + 1;
      var j = 1;
      if (count > 1 && lastParent === dir && !repeatCheck.has(dir) && JOINS[c.join[dir]] === join) {
        if (!runFirstBytes) runFirstBytes = encoder.encode(firstNameOfRun());
        var firstLength = runFirstBytes.length;
        var first = c.files;
        var total = 0;
        var namesFrom = from;
        for (; j < count; j++) {
          to = ends[e + j];
          // A file with the name the run began with is a repeat: one by one from here.
          if (to - from === firstLength && isRunFirstName(bytes, from, to)) break;
          var k = c.files++;
          if (k === fileCap) resizeFiles(2 * fileCap);
          var size = sizes[s + j];
          var x = extensionOfBytes(bytes, from, to);
          c.fileParent[k] = dir;
          c.fileSize[k] = size;
          c.nextFile[k] = k + 1;
          c.fileExt[k] = x;
          extFiles[x]++;
          extBytes[x] += size;
          offerTop(k, size);
          total += size;
          from = to + 1;
        }
        var added = c.files - first;
        if (added) {
          names.addRun(bytes, namesFrom, ends, e + 1, 1, added, ascii);
          c.nextFile[c.files - 1] = -1;
          c.nextFile[c.lastFile[dir]] = first;
          c.lastFile[dir] = c.files - 1;
          c.ownFiles[dir] += added;
          counts.records += added;
          addUp(dir, total, added, 0);
          dirty = true;
        }
      }
      for (; j < count; j++) {
        to = ends[e + j];
        fileBytesIn(dir, bytes, from, to, sizes[s + j], join, ascii);
        from = to + 1;
      }
    }

    function firstNameOfRun() {
      if (runFirstName === null && runFirstBytes)
        runFirstName = decodeName(runFirstBytes, 0, runFirstBytes.length, false);
      return runFirstName;
    }

    function isRunFirstName(bytes, from, to) {
      if (!runFirstBytes) runFirstBytes = encoder.encode(runFirstName);
      var n = to - from;
      if (n !== runFirstBytes.length) return false;
      for (var i = 0; i < n; i++) if (bytes[from + i] !== runFirstBytes[i]) return false;
      return true;
    }

    // A new file at the end of folder dir's files.
    function newFile(dir, size) {
      var k = c.files++;
      if (k === fileCap) resizeFiles(2 * fileCap);
      c.fileParent[k] = dir;
      c.fileSize[k] = size;
      c.nextFile[k] = -1;
      if (c.lastFile[dir] < 0) c.firstFile[dir] = k;
      else c.nextFile[c.lastFile[dir]] = k;
      c.lastFile[dir] = k;
      c.ownFiles[dir]++;
      return k;
    }

    // A new file's extension and size counted in the figures.
    function counted(k, dir, x, size) {
      c.fileExt[k] = x;
      extFiles[x]++;
      extBytes[x] += size;
      addUp(dir, size, 1, 0);
      offerTop(k, size);
      dirty = true;
    }

    // What a folder's own record says: its total (and the exact BigInt when
    // above 2^53), and whether it could be read.
    function recordTotal(child, size, exact, unreadable) {
      if (!isNaN(c.recorded[child])) counts.repeats++;
      c.recorded[child] = size;
      if (exact !== null) {
        recordedExact.set(child, exact);
        anyExact = true;
      } else recordedExact.delete(child);
      if (unreadable) c.flags[child] |= UNREADABLE;
    }

    function addFolder(path, parentText, size, exact, unreadable) {
      folderIn(folderFor(path), -1, parentText, size, exact, unreadable);
    }

    // The same for folder `child` (a number from folderFor), in the folder
    // of path upPath, whose number is `up` where known (else -1).
    function folderIn(child, up, upPath, size, exact, unreadable) {
      counts.records++;
      recordTotal(child, size, exact, unreadable);
      if (!(c.flags[child] & LINKED)) {
        if (up < 0) up = folderFor(upPath);
        if (up !== child && link(child, up)) {
          c.name[child] = entryName(c.path[child], c.path[up]);
          c.flags[child] |= LINKED;
          markPlaced(child);
        }
      }
      dirty = true;
    }

    // A file's name and the separator its path was joined with, or the path
    // itself when it is not so joined.
    function addFileRecord(record) {
      var name = entryName(record.path, record.parent);
      var dir = record.parent;
      var rest = record.path.length - dir.length - name.length;
      var join = null;
      if (record.path.lastIndexOf(dir, 0) === 0 && rest >= 0 && rest <= 1) {
        join = rest ? record.path[dir.length] : "";
        if ((rest === 1) !== joinAddsSeparator(dir) || (rest && !isSeparator(join))) join = null;
      }
      var k = addFile(
        dir,
        name,
        record.size,
        record.exact,
        join,
        join === null ? record.path : null
      );
      if (record.link && k !== undefined) joinLinkGroup(k, record.link);
    }

    // link: {key, ino, nlink} of a hard-linked file.
    function joinLinkGroup(k, link) {
      var group = links.get(link.key);
      if (!group) links.set(link.key, (group = { ino: link.ino, nlink: link.nlink, files: [] }));
      group.files.push(k);
    }

    // ---- a nested tree (ncdu.js) ----
    // An ncdu export names each entry by its name alone, inside the folder
    // that holds it, so its folders are placed by number, never looked up by
    // a path: a folder's path is made from its parents' names when asked
    // for, and no folder keeps a path of its own but the root. Each folder's
    // entries come before its total (its close), and the folders still open
    // are linked below the folders they are in only at a refresh, and taken
    // off again before the next entry: a file then adds to its own folder
    // alone, and its folder's figures go up when it closes, one level.
    var treeRoot = -1;
    var treeParent = new Map(); // folder still open -> the folder it is in
    var treeChild = new Map(); // "number:name" -> folder of that name in that folder
    var tentative = null; // [folder, its parent's last subfolder before it, ...] linked by a refresh
    var separatorInNames = false; // a subfolder's name holds "/" or "\\"

    // The folder it is in, for a folder of the tree; -1 for its root.
    function treeUp(f) {
      if (c.parent[f] >= 0) return c.parent[f];
      var up = treeParent.get(f);
      return up === undefined ? -1 : up;
    }

    // The folders a refresh linked while open, taken off again (the deepest
    // last, so that each one's figures leave only the folder it was in).
    function settle() {
      if (!tentative) return;
      for (var i = tentative.length - 2; i >= 0; i -= 2) {
        var f = tentative[i];
        var prev = tentative[i + 1];
        var up = c.parent[f];
        addUp(up, -c.size[f], -c.fileCount[f], -1 - c.folderCount[f]);
        if (prev < 0) c.firstChild[up] = -1;
        else c.nextSibling[prev] = -1;
        c.lastChild[up] = prev;
        c.parent[f] = -1;
      }
      tentative = null;
      dirty = true;
    }

    // The tree's open folders linked for a refresh, the deepest first (each
    // into a folder not linked yet, so that its figures go one level).
    function placeTree() {
      settle();
      var linked = [];
      var open = Array.from(treeParent.keys()); // outermost first
      for (var i = open.length - 1; i >= 0; i--) {
        var f = open[i];
        var up = treeParent.get(f);
        var prev = c.lastChild[up];
        if (link(f, up)) linked.push(f, prev);
      }
      tentative = linked.length ? linked : null;
      // A tree whose root holds nothing has no root, as a scan of an empty
      // folder has no record but its completion.
      if (c.folders > 1 || c.ownFiles[treeRoot] > 0) rootId = treeRoot;
    }

    // Opens a folder of the tree: its parent's number (-1 for the root),
    // its name (the root's: its path) and the separator between its path
    // and the names in it. A folder that was there before (a repeated visit)
    // is opened again. Returns its number.
    function openTreeFolder(parent, name, join) {
      settle();
      var key = parent + ":" + name;
      var id = parent < 0 ? (treeRoot >= 0 ? treeRoot : undefined) : treeChild.get(key);
      if (id !== undefined) return id;
      id = nextFolder(parent < 0 ? copyOf(name) : null, name);
      c.join[id] = JOINS.indexOf(join);
      if (parent < 0) treeRoot = id;
      else {
        treeChild.set(key, id);
        treeParent.set(id, parent);
        if (/[\\/]/.test(name)) separatorInNames = true;
      }
      dirty = true;
      return id;
    }

    // A file in an open folder of the tree; link: {key, ino, nlink} for a
    // hard link, or null.
    var lastTreeFolder = -1;
    function addTreeFile(dir, name, size, exact, link) {
      settle();
      counts.records++;
      var newRun = false;
      if (dir !== lastTreeFolder) {
        newRun = c.ownFiles[dir] > 0;
        lastTreeFolder = dir;
        runFirstName = name;
        runFirstBytes = null;
      }
      var k = fileInto(dir, newRun, name, size, exact, JOINS[c.join[dir]], null);
      if (link && k !== undefined) joinLinkGroup(k, link);
      return k;
    }

    // A folder of the tree closes with its total (as a SubfolderRecord
    // gives it) and its mark; it hangs below its parent from now on.
    function closeTreeFolder(id, size, exact, unreadable) {
      settle();
      counts.records++;
      recordTotal(id, size, exact, unreadable);
      var up = treeParent.get(id);
      if (!(c.flags[id] & LINKED) && up !== undefined && link(id, up)) {
        c.flags[id] |= LINKED;
        treeParent.delete(id);
      }
      dirty = true;
    }

    // The folder of the tree at a path, found by its names from the root
    // down; undefined when there is none. A name ends where the path does or
    // before a separator; where names hold separators, also after one (a
    // name that ends in one has none after it), the shortest that names a
    // folder first, a longer one when the rest of the path is not found
    // below it.
    function treeFolderAt(path) {
      if (treeRoot < 0) return undefined;
      var rootPath = c.path[treeRoot];
      if (path.lastIndexOf(rootPath, 0) !== 0) return undefined;
      var n = path.length;
      var tries = [treeRoot, rootPath.length, -1]; // folder, where its name ends, where to look on
      while (tries.length) {
        var from = tries.pop();
        var at = tries.pop();
        var f = tries.pop();
        if (from < 0) {
          if (at === n) return f;
          var join = JOINS[c.join[f]];
          if (path.lastIndexOf(join, at) !== at) continue;
          at += join.length;
          from = at;
        }
        // The next separator from `from` on: the ends just before and after it.
        var sep = from;
        while (sep < n && !isSeparator(path[sep])) sep++;
        if (sep < n && separatorInNames) tries.push(f, at, sep + 1);
        var ends = sep === n ? [n] : separatorInNames ? [sep + 1, sep] : [sep];
        for (var e = 0; e < ends.length; e++) {
          if (ends[e] <= at) continue;
          var child = treeChild.get(f + ":" + path.slice(at, ends[e]));
          if (child !== undefined) tries.push(child, ends[e], -1);
        }
      }
      return undefined;
    }

    // A folder's path: as a record gave it, or made from the names of the
    // tree's folders above it.
    function folderPath(f) {
      var p = c.path[f];
      if (p !== null) return p;
      var chain = [];
      for (var g = f; g >= 0 && c.path[g] === null; g = treeUp(g)) chain.push(g);
      if (g < 0) return c.name[f];
      var out = c.path[g];
      for (var i = chain.length - 1; i >= 0; i--) {
        out += JOINS[c.join[g]] + c.name[chain[i]];
        g = chain[i];
      }
      return out;
    }

    function folderAt(path) {
      var id = byPath.number(path, hashOfText(path));
      return id >= 0 ? id : treeFolderAt(path);
    }

    model.add = function (record) {
      if (record.kind === "file") addFileRecord(record);
      else if (record.kind === "folder")
        addFolder(record.path, record.parent, record.size, record.exact, !!record.unreadable);
      else {
        counts.records++;
        if (record.kind === "progress") counts.progress++;
        else if (record.kind === "complete") counts.complete++;
      }
    };
    // Readers that split records themselves hand them on here, without an
    // object per record (reading.js).
    // Or by folder number: folderOf(path) gives the number of the folder
    // of a path (made when none is known; the path a string of its own),
    // fileIn, fileBytesIn and folderIn take such numbers in place of paths.
    model.add.entries = {
      file: addFile,
      fileBytes: addFileBytes,
      folder: addFolder,
      folderOf: function (path, hash) {
        return folderFor(path, true, hash);
      },
      fileIn: fileIn,
      fileBytesIn: fileBytesIn,
      runIn: runIn,
      folderIn: folderIn
    };
    // A reader of a nested tree (ncdu.js) places its entries by folder number.
    model.add.tree = { folder: openTreeFolder, file: addTreeFile, close: closeTreeFolder };

    function markUnplaced(f) {
      if (c.flags[f] & UNPLACED) return;
      c.flags[f] |= UNPLACED;
      unplaced.count++;
    }
    function markPlaced(f) {
      if (!(c.flags[f] & UNPLACED)) return;
      c.flags[f] &= ~UNPLACED;
      unplaced.count--;
      if (unplaced.root === f) unplaced.root = -1;
    }
    // The unplaced folders, in the order they became so.
    function unplacedList() {
      var list = [];
      for (var f = 0; f < c.folders; f++)
        if (c.flags[f] & UNPLACED && f !== unplaced.root) list.push(f);
      if (unplaced.root >= 0) list.push(unplaced.root);
      return list;
    }

    // The root is the folder every unplaced folder leads up to by splitting
    // (for a complete scan, the one folder no SubfolderRecord names). The
    // others are hung below their split parents, made as needed.
    function placeUnplaced() {
      if (treeRoot >= 0) {
        placeTree();
        return;
      }
      if (rootId >= 0 && !(c.flags[rootId] & LINKED) && !(c.flags[rootId] & UNPLACED)) {
        markUnplaced(rootId);
        unplaced.root = rootId;
      }
      var list = unplaced.count ? unplacedList() : [];
      if (!list.length) return;
      var isKnown = function (p) {
        return byPath.number(p, hashOfText(p)) >= 0;
      };
      var chains = list.map(function (f) {
        var chain = [c.path[f]];
        var seen = new Set(chain);
        for (
          var p = splitParent(c.path[f], isKnown);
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
        var onAll = chains.every(function (chain) {
          return chain.indexOf(candidate) >= 0;
        });
        if (onAll) rootPath = candidate;
      }
      if (rootPath === null)
        rootPath =
          c.path[
            list.reduce(function (a, b) {
              return c.path[a].length <= c.path[b].length ? a : b;
            })
          ];
      var root = folderFor(rootPath);
      markPlaced(root);
      if (c.parent[root] >= 0) {
        unlink(root);
        c.flags[root] &= ~LINKED;
      }
      c.name[root] = rootPath;
      chains.forEach(function (chain) {
        var rootAt = chain.indexOf(rootPath);
        for (var k = 0; k < chain.length; k++) {
          var f = folderFor(chain[k]);
          markPlaced(f);
          if (f === root) break;
          if (k > 0 && (c.flags[f] & LINKED || c.parent[f] >= 0)) break; // already hangs below the root
          var up = rootAt > k ? folderFor(chain[k + 1]) : root;
          c.name[f] = entryName(c.path[f], c.path[up]);
          link(f, up);
          if (up === root) break;
        }
      });
      rootId = root;
    }

    // The folders below the root, each after the folder that holds it.
    function order() {
      var out = new Int32Array(c.folderCount[rootId] + 1);
      var n = 0;
      out[n++] = rootId;
      for (var q = 0; q < n; q++)
        for (var s = c.firstChild[out[q]]; s >= 0; s = c.nextSibling[s]) out[n++] = s;
      return out;
    }

    // What each folder counts too much for hard links: a folder with n
    // links of an inode below it counts n - 1 of them too many. Worked out
    // from the deepest folders up: each folder's table of inodes (inode ->
    // links below it, and the bytes counted too many) goes into the table of
    // the folder it is in, the smaller table into the larger, so that a deep
    // tree costs no more than a sort of its links.
    function sharedBytes() {
      var out = new Float64Array(c.folders);
      var sizes = [];
      var tables = new Map(); // folder -> {counts: Map(inode -> links), extra}
      links.forEach(function (group) {
        if (group.files.length < 2) return;
        var inode = sizes.length;
        sizes.push(c.fileSize[group.files[0]]);
        group.files.forEach(function (k) {
          var f = c.fileParent[k];
          var table = tables.get(f);
          if (!table) tables.set(f, (table = { counts: new Map(), extra: 0 }));
          var n = table.counts.get(inode) || 0;
          if (n) table.extra += sizes[inode];
          table.counts.set(inode, n + 1);
        });
      });
      if (!tables.size) return out;
      var upward = everyFolderDeepestFirst();
      for (var i = 0; i < upward.length; i++) {
        var f = upward[i];
        var table = tables.get(f);
        if (!table) continue;
        out[f] = table.extra;
        tables.delete(f);
        var up = c.parent[f];
        if (up < 0) continue;
        var above = tables.get(up);
        tables.set(up, above ? joinedTables(above, table, sizes) : table);
      }
      return out;
    }

    // Two folders' tables of inodes as one; sizes: bytes per inode.
    function joinedTables(a, b, sizes) {
      var big = a.counts.size >= b.counts.size ? a : b;
      var small = big === a ? b : a;
      var extra = a.extra + b.extra;
      small.counts.forEach(function (n, inode) {
        var m = big.counts.get(inode);
        if (m) extra += sizes[inode]; // m + n links: one more counted too many than m and n apart
        big.counts.set(inode, (m || 0) + n);
      });
      big.extra = extra;
      return big;
    }

    // Every folder, each one before the folder it is in.
    function everyFolderDeepestFirst() {
      var out = new Int32Array(c.folders);
      var n = 0;
      for (var r = 0; r < c.folders; r++) {
        if (c.parent[r] >= 0) continue;
        var from = n;
        out[n++] = r;
        for (var q = from; q < n; q++)
          for (var s = c.firstChild[out[q]]; s >= 0; s = c.nextSibling[s]) out[n++] = s;
      }
      return out.subarray(0, n).reverse();
    }

    function sizeOf(f) {
      return shared ? c.size[f] - shared[f] : c.size[f];
    }

    // Exact sums, for a tree whose sizes go beyond 2^53.
    function exactSums(folders) {
      var own = new Map();
      for (var k = 0; k < c.files; k++) {
        var d = c.fileParent[k];
        var e = fileExact.has(k) ? fileExact.get(k) : BigInt(c.fileSize[k]);
        own.set(d, (own.get(d) || BigInt(0)) + e);
      }
      var raw = new Map(); // links counted once per name, as c.size counts them
      for (var j = folders.length - 1; j >= 0; j--) {
        var f = folders[j];
        var total = (own.get(f) || BigInt(0)) + (raw.get(f) || BigInt(0));
        raw.set(f, total);
        var up = c.parent[f];
        if (up >= 0 && j > 0) raw.set(up, (raw.get(up) || BigInt(0)) + total);
      }
      if (shared)
        raw.forEach(function (total, f) {
          if (shared[f]) raw.set(f, total - BigInt(shared[f]));
        });
      return raw;
    }

    // A SubfolderRecord carries the folder's total as a 64-bit sum.
    function markMismatches(folders) {
      for (var j = 0; j < folders.length; j++) {
        var f = folders[j];
        c.flags[f] &= ~MISMATCH;
        var rec = c.recorded[f];
        if (isNaN(rec)) continue;
        var wrong;
        var recExact = recordedExact.has(f) ? recordedExact.get(f) : null;
        if (folderExact) {
          wrong =
            (recExact !== null ? recExact : BigInt(rec)) !== BigInt.asUintN(64, folderExact.get(f));
        } else if (recExact === null) wrong = rec !== sizeOf(f);
        else wrong = true;
        if (wrong) c.flags[f] |= MISMATCH;
      }
    }

    var folderOrder = null;

    // Brings the figures that need the whole tree up to date with the
    // records added so far. Tells whether anything changed.
    model.refresh = function () {
      if (!dirty && rootId >= 0 && !unplaced.count) return false;
      placeUnplaced();
      if (rootId < 0) return false;
      if (!topValid) {
        top = [];
        for (var k = 0; k < c.files; k++) top.push(k);
        top.sort(byFileSize);
        top.length = Math.min(top.length, TOP_KEPT);
        topFloor = top.length ? c.fileSize[top[top.length - 1]] : -1;
        topValid = true;
      }
      folderOrder = order();
      shared = links.size ? sharedBytes() : null;
      var big = anyExact || c.size[rootId] > MAX_EXACT;
      folderExact = big && typeof BigInt === "function" ? exactSums(folderOrder) : null;
      markMismatches(folderOrder);
      model.extensions = extensionRows();
      dirty = false;
      version++;
      return true;
    };

    function extensionRows() {
      var rows = [];
      for (var x = 0; x < extText.length; x++)
        if (extFiles[x]) rows.push({ ext: extText[x], files: extFiles[x], bytes: extBytes[x] });
      return rows.sort(ns.views.byBytes);
    }

    model.extensions = [];
    model.folderOrder = function () {
      return folderOrder;
    };
    model.extensionText = function (x) {
      return extText[x];
    };
    // The largest files of the whole scan as numbers, up to TOP_KEPT.
    model.topFiles = function (n) {
      if (n > TOP_KEPT || !topValid) return null;
      return top.slice().sort(byFileSize).slice(0, n);
    };
    model.sizeOf = sizeOf;
    model.exactOfFolder = function (f) {
      return folderExact ? folderExact.get(f) : null;
    };
    model.exactOfFile = function (k) {
      return fileExact.has(k) ? fileExact.get(k) : null;
    };
    model.recordedExactOf = function (f) {
      return recordedExact.has(f) ? recordedExact.get(f) : null;
    };
    model.pathOfFile = function (k) {
      var p = filePath.get(k);
      if (p !== undefined) return p;
      var d = c.fileParent[k];
      return folderPath(d) + JOINS[c.join[d]] + names.get(k);
    };
    model.pathOfFolder = folderPath;
    model.markCounts = function () {
      var out = { mismatch: 0, unfinished: 0, unreadable: 0 };
      for (var f = 0; f < c.folders; f++) {
        var flags = c.flags[f];
        if (flags & UNREADABLE && !(flags & MISMATCH)) out.unreadable++;
        else if (flags & MISMATCH) out.mismatch++;
        else if (c.parent[f] >= 0 && isNaN(c.recorded[f])) out.unfinished++;
      }
      return out;
    };
    // Sizes in an earlier scan, per file and per folder (NaN: not in it);
    // null before a compare.
    model.setBefore = function (b) {
      before = b;
    };
    model.before = function () {
      return before;
    };
    // The extension that takes the most bytes below a folder, as far as
    // can be told without a table per folder: of its own files and of each
    // subfolder's own main extension (with the subfolder's bytes). Worked
    // out for a whole subtree when first asked for after a refresh; the
    // picture colours blocks of small items by it.
    var mainExt = null;
    var mainExtVersion = -1;
    var scratch = null;
    model.mainExtension = function (from) {
      if (mainExtVersion !== version || mainExt.length < c.folders) {
        mainExt = new Int32Array(c.folders).fill(-1);
        mainExtVersion = version;
        scratch = new Float64Array(extText.length);
      }
      if (mainExt[from] < 0) {
        if (scratch.length < extText.length) scratch = new Float64Array(extText.length);
        var stack = [from];
        var touched = [];
        while (stack.length) {
          var f = stack[stack.length - 1];
          var pending = false;
          for (var s = c.firstChild[f]; s >= 0; s = c.nextSibling[s])
            if (mainExt[s] < 0) {
              stack.push(s);
              pending = true;
            }
          if (pending) continue;
          stack.pop();
          if (mainExt[f] >= 0) continue;
          for (var k = c.firstFile[f]; k >= 0; k = c.nextFile[k]) {
            var x = c.fileExt[k];
            if (!scratch[x]) touched.push(x);
            scratch[x] += c.fileSize[k] + 1; // an empty file counts too
          }
          for (var t = c.firstChild[f]; t >= 0; t = c.nextSibling[t]) {
            var y = mainExt[t];
            if (!scratch[y]) touched.push(y);
            scratch[y] += c.size[t] + 1;
          }
          var best = 0;
          var most = 0;
          for (var i = 0; i < touched.length; i++) {
            var z = touched[i];
            if (scratch[z] > most) {
              most = scratch[z];
              best = z;
            }
            scratch[z] = 0;
          }
          touched.length = 0;
          mainExt[f] = best;
        }
      }
      return extText[mainExt[from]];
    };
    model.isMismatch = function (f) {
      return !!(c.flags[f] & MISMATCH);
    };
    model.isUnreadable = function (f) {
      return !!(c.flags[f] & UNREADABLE);
    };
    model.hasFolder = function (path) {
      return folderAt(path) !== undefined;
    };

    Object.defineProperty(model, "root", {
      get: function () {
        return rootId >= 0 ? folderView(rootId) : null;
      }
    });
    Object.defineProperty(model, "version", {
      get: function () {
        return version;
      }
    });

    function folderView(id) {
      return folderViews[id] || (folderViews[id] = new ns.views.Folder(model, id));
    }
    function fileView(k) {
      var v = fileViews.get(k);
      if (!v) fileViews.set(k, (v = new ns.views.File(model, k)));
      return v;
    }
    model.folderView = folderView;
    model.fileView = fileView;

    // Every folder known, by path, as views.
    model.folders = {
      get size() {
        return c.folders;
      },
      get: function (path) {
        var id = folderAt(path);
        return id === undefined ? undefined : folderView(id);
      },
      has: function (path) {
        return folderAt(path) !== undefined;
      },
      forEach: function (visit) {
        for (var f = 0; f < c.folders; f++) visit(folderView(f), folderPath(f));
      }
    };

    return model;
  }

  ns.model = {
    createModel: createModel,
    copyMarks: copyMarks,
    copyOf: copyOf,
    entryName: entryName,
    splitParent: splitParent,
    joinAddsSeparator: joinAddsSeparator,
    extensionOf: extensionOf,
    // The views' functions, here for the page scripts that read the tree.
    eachFolder: ns.views.eachFolder,
    eachFile: ns.views.eachFile,
    itemsOf: ns.views.itemsOf,
    largestFiles: ns.views.largestFiles,
    extensionTable: ns.views.extensionTable,
    ancestry: ns.views.ancestry
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
