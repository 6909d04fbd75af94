// The picture on the page: painting the current folder on the canvas, the
// outline and hover text of the item under the pointer, what a click hits,
// and repainting when the picture's box changes size.
(function (ns) {
  "use strict";

  var format = ns.format;
  var state = ns.state;
  var palette = ns.palette;
  var dom = ns.dom;
  var el = dom.el;
  var visible = format.visible;

  function paint() {
    var canvas = dom.byId("map");
    var overlay = dom.byId("overlay");
    // The size comes from the resize observer: reading it from the layout
    // here would make the browser lay out the side lists first.
    if (!state.mapSize) state.mapSize = { w: dom.byId("map-box").clientWidth, h: dom.byId("map-box").clientHeight };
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
    if (!state.shown) {
      ctx.clearRect(0, 0, w, h);
      state.hits = { nodes: [], rects: [] };
      return;
    }
    var changes = ns.compareView.active();
    state.hits = ns.treemap.paint(ctx, state.shown, w, h, changes ? ns.compareView.colourOf : palette.ofFile, palette.markOf,
      changes ? ns.compareView.frameOf : null);
    state.lastPaintMs = performance.now() - started;
    state.paintedAt = performance.now();
  }

  // The hover text of a painted item: its path and lines below it.
  function describe(node) {
    if (node.lump)
      return {
        path: format.count(node.count, "smaller item", "smaller items") + " in " + visible(node.folder.path),
        lines: [format.bytes(node.size) + " (" + format.binary(node.size) + ")", "Click to zoom into the folder"]
      };
    var whole = state.shown.size;
    var lines = [format.bytes(node.size, node.exact) + " (" + format.binary(node.size) + ")"];
    if (node.isFolder) {
      var files = node.source ? format.count(node.fileCount, "matching file", "matching files") : format.count(node.fileCount, "file", "files");
      lines.push(files + ", " + format.count(node.folderCount, "folder", "folders") + " · " + format.percent(node.size, whole) + " of this view");
      var note = palette.markText(node);
      if (note) lines.push("⚠ " + note);
      lines.push("Click to zoom in");
    } else {
      lines.push(format.extension(node.ext) + " · " + format.percent(node.size, whole) + " of this view");
    }
    var change = ns.compareView.describe(node);
    if (change) lines.splice(1, 0, change);
    return { path: visible(node.path), lines: lines };
  }

  function showTooltip(hit, clientX, clientY) {
    var tip = dom.byId("tooltip");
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
    var overlay = dom.byId("overlay");
    var ctx = overlay.getContext("2d");
    var dpr = window.devicePixelRatio || 1;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, overlay.width, overlay.height);
    ctx.strokeStyle = "#ffffff";
    ctx.lineWidth = 2;
    ctx.strokeRect(hit.x + 1, hit.y + 1, Math.max(0, hit.w - 2), Math.max(0, hit.h - 2));
  }

  function hideTooltip() {
    dom.byId("tooltip").hidden = true;
    var overlay = dom.byId("overlay");
    overlay.getContext("2d").clearRect(0, 0, overlay.width, overlay.height);
  }

  function hitAt(e) {
    var rect = dom.byId("map").getBoundingClientRect();
    return ns.treemap.hitTest(state.hits, e.clientX - rect.left, e.clientY - rect.top);
  }

  // Clicking zooms into the folder under the pointer: the folder itself, or
  // the folder that holds the file or the small items clicked.
  function folderOfHit(hit) {
    if (!hit) return null;
    if (hit.node.lump) return hit.node.folder;
    return hit.node.isFolder ? hit.node : hit.node.parent;
  }

  // Wires the canvas: hover, click (onZoom(folder)) and resizing.
  function attach(onZoom) {
    var canvas = dom.byId("map");
    canvas.addEventListener("mousemove", function (e) {
      var hit = hitAt(e);
      if (hit) showTooltip(hit, e.clientX, e.clientY);
      else hideTooltip();
    });
    canvas.addEventListener("mouseleave", hideTooltip);
    canvas.addEventListener("click", function (e) {
      var folder = folderOfHit(hitAt(e));
      if (folder) onZoom(folder);
    });
    var pending = false;
    new ResizeObserver(function (entries) {
      var box = entries[entries.length - 1].contentRect;
      state.mapSize = { w: Math.round(box.width), h: Math.round(box.height) };
      if (pending || !state.shown) return;
      pending = true;
      requestAnimationFrame(function () {
        pending = false;
        paint();
      });
    }).observe(dom.byId("map-box"));
  }

  ns.mapview = { paint: paint, hideTooltip: hideTooltip, attach: attach };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
