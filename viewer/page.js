// The page: opening or following a scan file, the treemap's canvas and its
// hover, click and keyboard handling, the breadcrumb, the side lists, the
// legend and the banners. Everything else is computed by the scripts before
// it; this one only shows it.
(function (ns) {
  "use strict";

  var format = ns.format;
  var modelLib = ns.model;
  var PALETTE = [
    "#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f", "#edc948",
    "#b07aa1", "#ff9da7", "#9c755f", "#8cd17d", "#a0cbe8", "#ffbe7d"
  ];
  var OTHER_COLOUR = "#b9bcc2";
  var LIST_LIMIT = 300;
  var FOLLOW_INTERVAL_MS = 1000;

  var $ = function (id) {
    return document.getElementById(id);
  };

  var state = {
    phase: "idle", // idle, reading, ready
    model: null,
    reader: null,
    current: null,
    hits: { nodes: [], rects: [] },
    colours: new Map(),
    fileName: "",
    following: null,
    loadStarted: 0,
    loadMs: null,
    lastPaintMs: null,
    mapSize: null,
    listCache: new Map()
  };

  var visible = format.visible;

  function el(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function extLabel(ext) {
    return ext ? "." + visible(ext) : "(no extension)";
  }

  function colourOf(file) {
    return state.colours.get(file.ext) || OTHER_COLOUR;
  }

  function markOf(folder) {
    if (folder.mismatch) return "mismatch";
    if (folder.parent && folder.recorded === null) return "unfinished";
    return null;
  }

  function markText(folder) {
    var mark = markOf(folder);
    if (mark === "mismatch")
      return "Recorded total " + format.bytes(folder.recorded, folder.recordedExact) + " differs from the files this scan holds below it";
    if (mark === "unfinished") return "No recorded total: the scan of this folder did not finish in this file";
    return "";
  }

  // ---- loading ----

  function newSession(name) {
    stopFollowing();
    state.model = modelLib.createModel();
    state.reader = ns.reading.createReader(state.model.add);
    state.current = null;
    state.hits = { nodes: [], rects: [] };
    state.fileName = name;
    state.listCache = new Map();
    state.loadStarted = performance.now();
    state.loadMs = null;
    $("file-name").textContent = visible(name);
  }

  function loadFile(file) {
    newSession(file.name);
    var session = state.reader;
    state.phase = "reading";
    var bar = $("progress");
    bar.hidden = false;
    bar.max = file.size || 1;
    bar.value = 0;
    setStatus("Reading " + format.binary(file.size) + "…");
    var lastShown = 0;
    return ns.reading
      .readBlob(file, session, function (done) {
        var now = performance.now();
        if (now - lastShown > 50) {
          lastShown = now;
          bar.value = done;
          setStatus("Reading… " + format.percent(done, file.size));
        }
      })
      .then(function () {
        if (state.reader !== session) return;
        session.finish(true);
        bar.hidden = true;
        state.phase = "ready";
        var read = performance.now();
        showModel();
        state.loadMs = performance.now() - state.loadStarted;
        state.timings = { readMs: read - state.loadStarted, showMs: performance.now() - read, refreshMs: state.refreshMs, paintMs: state.lastPaintMs };
        setStatus("Read " + format.binary(file.size) + ".");
      })
      .catch(function (err) {
        bar.hidden = true;
        state.phase = "ready";
        setStatus("Could not read the file: " + err);
      });
  }

  // Follows a file that vorlith is still writing: every second the new
  // bytes are read and the picture is brought up to date, until the two
  // completion records have arrived. When bringing the picture up to date
  // takes long (a large tree), the page waits longer between reads, so that
  // it stays usable.
  function follow(handle) {
    newSession(handle.name);
    var session = state.reader;
    var offset = 0;
    state.phase = "reading";
    state.following = { handle: handle, timer: null };
    var following = state.following;
    function again(delay) {
      if (state.following === following) following.timer = setTimeout(tick, delay);
    }
    function tick() {
      if (state.reader !== session) return;
      var started = performance.now();
      handle
        .getFile()
        .then(function (file) {
          if (file.size < offset) {
            // The file was written anew: start over.
            follow(handle);
            return false;
          }
          if (file.size === offset) return false;
          var from = offset;
          offset = file.size;
          return ns.reading.readBlob(file.slice(from), session).then(function () {
            session.finish(false);
            return true;
          });
        })
        .then(function (grew) {
          if (state.reader !== session) return;
          if (!grew) {
            again(FOLLOW_INTERVAL_MS);
            return;
          }
          var stats = session.stats;
          var done = stats.completeAtEnd >= 2;
          if (done) {
            session.finish(true);
            stopFollowing();
            state.phase = "ready";
            setStatus("The scan is complete.");
          } else {
            setStatus(
              "Following: " + format.binary(offset) + " read, " + format.count(stats.records, "record", "records") +
                (stats.lastProgress !== null ? ", listing progress " + stats.lastProgress.toFixed(1) + " %" : "") +
                "; the scan is still running"
            );
          }
          showModel();
          if (!done) again(Math.max(FOLLOW_INTERVAL_MS, 2 * (performance.now() - started)));
        })
        .catch(function (err) {
          stopFollowing();
          setStatus("Stopped following: " + err);
        });
    }
    tick();
  }

  function stopFollowing() {
    if (state.following) {
      clearTimeout(state.following.timer);
      state.following = null;
    }
  }

  function setStatus(text) {
    $("status").textContent = text;
  }

  // ---- showing ----

  function assignColours() {
    state.colours = new Map();
    var exts = state.model.extensions;
    for (var i = 0; i < exts.length && i < PALETTE.length; i++) state.colours.set(exts[i].ext, PALETTE[i]);
  }

  function showModel() {
    var model = state.model;
    var started = performance.now();
    var changed = model.refresh();
    state.refreshMs = performance.now() - started;
    if (changed || !state.current) {
      state.listCache = new Map();
      assignColours();
    }
    var current = state.current;
    if (!current || !model.folders.has(current.path) || modelLib.ancestry(current)[0] !== model.root) current = model.root;
    state.current = current;
    showBanners();
    showSummary();
    showLegend();
    render();
  }

  function zoomTo(folder) {
    if (!folder || !folder.isFolder || folder === state.current) return;
    state.current = folder;
    render();
  }

  function zoomUp() {
    if (state.current && state.current.parent) zoomTo(state.current.parent);
  }

  function render() {
    var note = $("empty-note");
    note.hidden = !!state.model && !!state.model.root;
    if (state.model && !state.model.root && state.phase === "ready") note.textContent = "This scan holds no files or folders.";
    showBreadcrumb();
    paintMap();
    hideTooltip();
    // The lists follow right after the picture, so a zoom paints first.
    var folder = state.current;
    setTimeout(function () {
      if (state.current === folder) showLists(folder);
    }, 0);
  }

  function paintMap() {
    var canvas = $("map");
    var overlay = $("overlay");
    // The size comes from the resize observer: reading it from the layout
    // here would make the browser lay out the side lists first.
    if (!state.mapSize) state.mapSize = { w: $("map-box").clientWidth, h: $("map-box").clientHeight };
    var w = state.mapSize.w;
    var h = state.mapSize.h;
    var dpr = window.devicePixelRatio || 1;
    [canvas, overlay].forEach(function (c) {
      if (c.width !== Math.round(w * dpr) || c.height !== Math.round(h * dpr)) {
        c.width = Math.round(w * dpr);
        c.height = Math.round(h * dpr);
      }
    });
    var ctx = canvas.getContext("2d");
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    overlay.getContext("2d").clearRect(0, 0, overlay.width, overlay.height);
    var started = performance.now();
    if (!state.current) {
      ctx.clearRect(0, 0, w, h);
      state.hits = { nodes: [], rects: [] };
      return;
    }
    state.hits = ns.treemap.paint(ctx, state.current, w, h, colourOf, markOf);
    state.lastPaintMs = performance.now() - started;
    state.paintedAt = performance.now();
  }

  function showBreadcrumb() {
    var nav = $("breadcrumb");
    nav.textContent = "";
    if (!state.current) return;
    var chain = modelLib.ancestry(state.current);
    chain.forEach(function (folder, i) {
      if (i) nav.appendChild(el("span", "sep", "›"));
      var b = el("button", "", visible(folder.name));
      b.type = "button";
      b.title = visible(folder.path);
      if (folder === state.current) b.setAttribute("aria-current", "location");
      b.addEventListener("click", function () {
        zoomTo(folder);
      });
      nav.appendChild(b);
    });
    var up = el("span", "sep", "  (Backspace or Alt+↑ goes up)");
    nav.appendChild(up);
  }

  function showSummary() {
    var model = state.model;
    var stats = state.reader.stats;
    var box = $("summary");
    box.textContent = "";
    if (!model.root) {
      box.textContent = stats.records || stats.unreadable ? "No files or folders in this file." : "";
      return;
    }
    var root = model.root;
    var parts = [
      ["Total ", format.binary(root.size) + " (" + format.bytes(root.size, root.exact) + ")"],
      ["", format.count(root.fileCount, "file", "files")],
      ["", format.count(root.folderCount, "folder", "folders")],
      ["in ", visible(root.path)]
    ];
    parts.forEach(function (p, i) {
      if (i) box.appendChild(document.createTextNode(" · "));
      if (p[0]) box.appendChild(document.createTextNode(p[0]));
      box.appendChild(el("b", "", p[1]));
    });
    var extra = " · " + format.count(stats.records, "record", "records") + " read as " + stats.encoding;
    if (model.counts.repeats) extra += ", " + format.count(model.counts.repeats, "repeat", "repeats") + " counted once";
    box.appendChild(document.createTextNode(extra));
  }

  function banner(kind, text) {
    $("banners").appendChild(el("div", "banner-" + kind, text));
  }

  function showBanners() {
    $("banners").textContent = "";
    var stats = state.reader.stats;
    var model = state.model;
    if (stats.completeAtEnd < 2) {
      if (state.following)
        banner("info", "The scan is still being written: the picture grows as records arrive.");
      else
        banner(
          "warning",
          "This is not a complete scan: the file does not end with vorlith's two completion records (" +
            stats.completeAtEnd + " found at its end). The scan was cut short or is still running, so totals show only what the file holds."
        );
    }
    if (stats.unreadable) {
      var first = stats.unreadableSamples[0];
      banner(
        "error",
        format.count(stats.unreadable, "line", "lines") + " could not be read and " + (stats.unreadable === 1 ? "was" : "were") +
          " skipped (first at line " + first.line + ": " + visible(first.text.slice(0, 60)) + ")."
      );
    }
    var mismatched = 0;
    var unfinished = 0;
    model.folders.forEach(function (f) {
      if (f.mismatch) mismatched++;
      else if (f.parent && f.recorded === null) unfinished++;
    });
    if (mismatched)
      banner(
        "error",
        format.count(mismatched, "folder's", "folders'") +
          " recorded total differs from the sum of the files this file holds below it (outlined red, ⚠ in the lists)."
      );
    if (unfinished && stats.completeAtEnd >= 2)
      banner("warning", format.count(unfinished, "folder has", "folders have") + " no recorded total: their scan did not finish (outlined orange).");
  }

  function showLegend() {
    var box = $("legend");
    box.textContent = "";
    var exts = state.model.extensions;
    for (var i = 0; i < exts.length && i < PALETTE.length; i++) {
      var s = el("span");
      var sw = el("i");
      sw.style.background = PALETTE[i];
      s.appendChild(sw);
      s.appendChild(document.createTextNode(extLabel(exts[i].ext)));
      box.appendChild(s);
    }
    if (exts.length > PALETTE.length) {
      var o = el("span");
      var osw = el("i");
      osw.style.background = OTHER_COLOUR;
      o.appendChild(osw);
      o.appendChild(document.createTextNode("other"));
      box.appendChild(o);
    }
    var lump = el("span");
    var lsw = el("i");
    lsw.style.background = "#6b7079";
    lump.appendChild(lsw);
    lump.appendChild(document.createTextNode("items too small to draw"));
    box.appendChild(lump);
  }

  function headerRow(table, names) {
    var tr = el("tr");
    names.forEach(function (n) {
      var th = el("th", "", n[0]);
      if (n[1]) th.style.width = n[1];
      if (n[2]) th.style.textAlign = "right";
      tr.appendChild(th);
    });
    table.appendChild(tr);
  }

  function showLists(folder) {
    var cached = state.listCache.get(folder);
    if (!cached) {
      cached = {
        largest: modelLib.largestFiles(folder, 50),
        extensions: folder === state.model.root ? state.model.extensions : modelLib.extensionTable(folder)
      };
      state.listCache.set(folder, cached);
    }
    showChildren(folder);
    showLargest(folder, cached.largest);
    showExtensions(folder, cached.extensions);
  }

  function showChildren(folder) {
    $("children-title").textContent = "Contents of " + visible(folder.name);
    var table = $("children");
    table.textContent = "";
    headerRow(table, [["Name"], ["Size", "72px", true], ["Share", "60px", true], ["Files", "64px", true]]);
    var items = modelLib.itemsOf(folder);
    var shown = Math.min(items.length, LIST_LIMIT);
    for (var i = 0; i < shown; i++) table.appendChild(childRow(folder, items[i]));
    if (items.length > shown) {
      var rest = 0;
      for (var r = shown; r < items.length; r++) rest += items[r].size;
      noteRow(table, "and " + format.count(items.length - shown, "more item", "more items") + " (" + format.binary(rest) + ")", 4);
    }
    if (!items.length) {
      noteRow(table, "This folder holds no files.", 4);
    }
  }

  // A row of one cell across the table's columns, saying what the rows above
  // leave out.
  function noteRow(table, text, columns) {
    var tr = el("tr");
    var td = el("td", "more", text);
    td.colSpan = columns;
    tr.appendChild(td);
    table.appendChild(tr);
  }

  function childRow(folder, item) {
    var tr = el("tr");
    tr.dataset.path = item.path;
    var name = el("td", "name");
    if (item.isFolder) {
      var mark = markOf(item);
      if (mark) {
        var m = el("span", "mark-" + mark, "⚠ ");
        m.title = markText(item);
        name.appendChild(m);
      }
      name.appendChild(el("span", "folder-icon"));
      name.appendChild(document.createTextNode(visible(item.name)));
      tr.className = "zoomable";
      tr.tabIndex = 0;
      tr.title = "Zoom into " + visible(item.path);
      tr.addEventListener("click", function () {
        zoomTo(item);
      });
      tr.addEventListener("keydown", function (e) {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          zoomTo(item);
        }
      });
    } else {
      var sw = el("span", "swatch");
      sw.style.background = colourOf(item);
      name.appendChild(sw);
      name.appendChild(document.createTextNode(visible(item.name)));
      tr.title = visible(item.path);
    }
    var bar = el("div", "bar");
    var fill = el("div");
    fill.style.width = (folder.size > 0 ? (100 * item.size) / folder.size : 0).toFixed(2) + "%";
    bar.appendChild(fill);
    name.appendChild(bar);
    tr.appendChild(name);
    var size = el("td", "num", format.binary(item.size));
    size.title = format.bytes(item.size, item.exact);
    tr.appendChild(size);
    tr.appendChild(el("td", "num", format.percent(item.size, folder.size)));
    tr.appendChild(el("td", "num", format.grouped(String(item.isFolder ? item.fileCount : 1))));
    return tr;
  }

  function showLargest(folder, files) {
    var table = $("largest");
    table.textContent = "";
    headerRow(table, [["Size", "72px", true], ["Path"]]);
    files.forEach(function (file) {
      var tr = el("tr");
      var size = el("td", "num", format.binary(file.size));
      size.title = format.bytes(file.size, file.exact);
      tr.appendChild(size);
      var path = el("td", "path");
      var sw = el("span", "swatch");
      sw.style.background = colourOf(file);
      path.appendChild(sw);
      path.appendChild(document.createTextNode(visible(file.path)));
      tr.appendChild(path);
      table.appendChild(tr);
    });
    if (!files.length) {
      noteRow(table, "No files.", 2);
    }
  }

  function showExtensions(folder, rows) {
    var table = $("extensions");
    table.textContent = "";
    headerRow(table, [["Extension"], ["Files", "70px", true], ["Size", "72px", true], ["Share", "60px", true]]);
    rows.slice(0, 100).forEach(function (row) {
      var tr = el("tr");
      var name = el("td", "name");
      var sw = el("span", "swatch");
      sw.style.background = state.colours.get(row.ext) || OTHER_COLOUR;
      name.appendChild(sw);
      name.appendChild(document.createTextNode(extLabel(row.ext)));
      tr.appendChild(name);
      tr.appendChild(el("td", "num", format.grouped(String(row.files))));
      tr.appendChild(el("td", "num", format.binary(row.bytes)));
      tr.appendChild(el("td", "num", format.percent(row.bytes, folder.size)));
      table.appendChild(tr);
    });
    if (rows.length > 100) {
      noteRow(table, "and " + format.count(rows.length - 100, "more extension", "more extensions"), 4);
    }
  }

  // ---- hover, click, keys ----

  function describe(node) {
    if (node.lump)
      return {
        path: format.count(node.count, "smaller item", "smaller items") + " in " + visible(node.folder.path),
        lines: [format.bytes(node.size) + " (" + format.binary(node.size) + ")", "Click to zoom into the folder"]
      };
    var lines = [format.bytes(node.size, node.exact) + " (" + format.binary(node.size) + ")"];
    if (node.isFolder) {
      lines.push(format.count(node.fileCount, "file", "files") + ", " + format.count(node.folderCount, "folder", "folders") + " · " + format.percent(node.size, state.current.size) + " of this view");
      var note = markText(node);
      if (note) lines.push("⚠ " + note);
      lines.push("Click to zoom in");
    } else {
      lines.push(extLabel(node.ext) + " · " + format.percent(node.size, state.current.size) + " of this view");
    }
    return { path: visible(node.path), lines: lines };
  }

  function showTooltip(hit, clientX, clientY) {
    var tip = $("tooltip");
    var text = describe(hit.node);
    tip.textContent = "";
    tip.appendChild(el("div", "tip-path", text.path));
    text.lines.forEach(function (l) {
      tip.appendChild(el("div", "", l));
    });
    tip.hidden = false;
    var x = clientX + 14;
    var y = clientY + 14;
    var rect = tip.getBoundingClientRect();
    if (x + rect.width > window.innerWidth - 4) x = Math.max(4, clientX - rect.width - 14);
    if (y + rect.height > window.innerHeight - 4) y = Math.max(4, clientY - rect.height - 14);
    tip.style.left = x + "px";
    tip.style.top = y + "px";
    var overlay = $("overlay");
    var ctx = overlay.getContext("2d");
    var dpr = window.devicePixelRatio || 1;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, overlay.width, overlay.height);
    ctx.strokeStyle = "#ffffff";
    ctx.lineWidth = 2;
    ctx.strokeRect(hit.x + 1, hit.y + 1, Math.max(0, hit.w - 2), Math.max(0, hit.h - 2));
  }

  function hideTooltip() {
    $("tooltip").hidden = true;
    var overlay = $("overlay");
    overlay.getContext("2d").clearRect(0, 0, overlay.width, overlay.height);
  }

  function hitAt(e) {
    var rect = $("map").getBoundingClientRect();
    return ns.treemap.hitTest(state.hits, e.clientX - rect.left, e.clientY - rect.top);
  }

  // Clicking zooms into the folder under the pointer: the folder itself, or
  // the folder that holds the file or the small items clicked.
  function folderOfHit(hit) {
    if (!hit) return null;
    if (hit.node.lump) return hit.node.folder;
    return hit.node.isFolder ? hit.node : hit.node.parent;
  }

  function init() {
    var input = $("file-input");
    input.addEventListener("change", function () {
      if (input.files && input.files[0]) loadFile(input.files[0]);
      input.value = ""; // choosing the same file again reads it again
    });
    if (typeof window.showOpenFilePicker === "function") {
      var followButton = $("follow-button");
      followButton.hidden = false;
      followButton.addEventListener("click", function () {
        window.showOpenFilePicker({ multiple: false }).then(
          function (handles) {
            follow(handles[0]);
          },
          function () {}
        );
      });
    }
    document.addEventListener("dragover", function (e) {
      e.preventDefault();
      document.body.classList.add("dragging");
    });
    document.addEventListener("dragleave", function () {
      document.body.classList.remove("dragging");
    });
    document.addEventListener("drop", function (e) {
      e.preventDefault();
      document.body.classList.remove("dragging");
      var files = e.dataTransfer && e.dataTransfer.files;
      if (files && files[0]) loadFile(files[0]);
    });
    var canvas = $("map");
    canvas.addEventListener("mousemove", function (e) {
      var hit = hitAt(e);
      if (hit) showTooltip(hit, e.clientX, e.clientY);
      else hideTooltip();
    });
    canvas.addEventListener("mouseleave", hideTooltip);
    canvas.addEventListener("click", function (e) {
      var folder = folderOfHit(hitAt(e));
      if (folder) zoomTo(folder);
    });
    document.addEventListener("keydown", function (e) {
      var t = e.target;
      if (t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA")) return;
      if (e.key === "Backspace" || (e.altKey && e.key === "ArrowUp")) {
        e.preventDefault();
        zoomUp();
      }
    });
    var pending = false;
    new ResizeObserver(function (entries) {
      var box = entries[entries.length - 1].contentRect;
      state.mapSize = { w: Math.round(box.width), h: Math.round(box.height) };
      if (pending || !state.current) return;
      pending = true;
      requestAnimationFrame(function () {
        pending = false;
        paintMap();
      });
    }).observe($("map-box"));
  }

  ns.page = { state: state, zoomTo: zoomTo, zoomUp: zoomUp, loadFile: loadFile, follow: follow };
  init();
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
