// The picture on the page: painting the current folder on the canvas, the
// outline and hover text of the item under the pointer, what a click hits,
// the keyboard's highlight (arrow keys between neighbouring rectangles, Enter
// into a folder, its text also in a live region for screen readers), and
// repainting when the picture's box changes size.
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
    if (!state.mapSize)
      state.mapSize = { w: dom.byId("map-box").clientWidth, h: dom.byId("map-box").clientHeight };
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
      state.hits = { nodes: [], rects: [], top: [] };
      return;
    }
    var changes = ns.compareView.active();
    state.hits = ns.treemap.paint(
      ctx,
      state.shown,
      w,
      h,
      changes ? ns.compareView.colourOf : palette.ofFile,
      palette.markOf,
      changes ? ns.compareView.frameOf : null
    );
    state.lastPaintMs = performance.now() - started;
    state.paintedAt = performance.now();
    showHighlight();
  }

  // The hover text of a painted item: its path and lines below it; byKeys
  // when the keyboard's highlight shows it.
  function describe(node, byKeys) {
    if (node.lump)
      return {
        path:
          format.count(node.count, "smaller item", "smaller items") +
          " in " +
          visible(node.folder.path),
        lines: [
          format.bytes(node.size) + " (" + format.binary(node.size) + ")",
          byKeys ? "Together, too small to draw" : "Click to zoom into the folder"
        ]
      };
    var whole = state.shown.size;
    var lines = [format.bytes(node.size, node.exact) + " (" + format.binary(node.size) + ")"];
    if (node.isFolder) {
      var files = node.source
        ? format.count(node.fileCount, "matching file", "matching files")
        : format.count(node.fileCount, "file", "files");
      lines.push(
        files +
          ", " +
          format.count(node.folderCount, "folder", "folders") +
          " · " +
          format.percent(node.size, whole) +
          " of this view"
      );
      var note = palette.markText(node);
      if (note) lines.push("⚠ " + note);
      lines.push(byKeys ? "Enter zooms in" : "Click to zoom in");
    } else {
      lines.push(
        format.extension(node.ext) + " · " + format.percent(node.size, whole) + " of this view"
      );
    }
    var change = ns.compareView.describe(node);
    if (change) lines.splice(1, 0, change);
    lines.push(
      (byKeys ? "Shift+F10" : "Right-click") +
        ": " +
        (state.served ? ns.itemMenu.showLabel(node.path) + ", " : "") +
        "Copy path"
    );
    return { path: visible(node.path), lines: lines };
  }

  function showTooltip(hit, clientX, clientY, byKeys) {
    var tip = dom.byId("tooltip");
    var text = describe(hit.node, byKeys);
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
    // A dark line with a light one inside it shows on every fill.
    ctx.strokeStyle = palette.HIGHLIGHT[0];
    ctx.lineWidth = 4;
    ctx.strokeRect(hit.x + 2, hit.y + 2, Math.max(0, hit.w - 4), Math.max(0, hit.h - 4));
    ctx.strokeStyle = palette.HIGHLIGHT[1];
    ctx.lineWidth = 2;
    ctx.strokeRect(hit.x + 2, hit.y + 2, Math.max(0, hit.w - 4), Math.max(0, hit.h - 4));
    return text;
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

  // ---- the keyboard's highlight: one of the items directly in the folder
  // shown (state.highlight), while the canvas has the focus ----

  // The hit number of a node among the top items, or -1. After a new paint
  // the node may be a new object: a find's folder is known by the folder it
  // mirrors, the block of small items by being one.
  function topHitOf(node) {
    var hits = state.hits;
    if (!node) return -1;
    var key = node.source || node;
    for (var i = 0; i < hits.top.length; i++) {
      var n = hits.nodes[hits.top[i]];
      if (n === node || (n.lump ? node.lump : (n.source || n) === key)) return hits.top[i];
    }
    return -1;
  }

  // Shows the highlight (the largest item when none is set or it is gone).
  function showHighlight() {
    var canvas = dom.byId("map");
    if (document.activeElement !== canvas) return;
    var hits = state.hits;
    var at = topHitOf(state.highlight);
    if (at < 0 && hits.top.length) at = hits.top[0];
    var live = dom.byId("map-live");
    if (at < 0) {
      state.highlight = null;
      hideTooltip();
      live.textContent = "Nothing to show here.";
      return;
    }
    var hit = ns.treemap.hitAt(hits, at);
    state.highlight = hit.node;
    var box = canvas.getBoundingClientRect();
    var text = showTooltip(
      hit,
      box.left + hit.x + Math.min(hit.w / 2, 40),
      box.top + hit.y + Math.min(hit.h / 2, 20),
      true
    );
    live.textContent = text.path + ". " + text.lines.join(". ");
  }

  var ARROWS = { ArrowRight: [1, 0], ArrowLeft: [-1, 0], ArrowDown: [0, 1], ArrowUp: [0, -1] };

  // The top item next to hit number `from` in direction (dx, dy): of those
  // beyond that side, one that faces it (overlaps it across the direction)
  // and is nearest, the one whose middle is nearest to its middle; failing
  // any that face it, the nearest.
  function neighbour(from, dx, dy) {
    var hits = state.hits;
    var c = ns.treemap.hitAt(hits, from);
    var best = -1;
    var bestScore = Infinity;
    for (var i = 0; i < hits.top.length; i++) {
      if (hits.top[i] === from) continue;
      var r = ns.treemap.hitAt(hits, hits.top[i]);
      var gap, overlap, middles;
      if (dx) {
        gap = dx > 0 ? r.x - (c.x + c.w) : c.x - (r.x + r.w);
        overlap = Math.min(c.y + c.h, r.y + r.h) - Math.max(c.y, r.y);
        middles = Math.abs(r.y + r.h / 2 - (c.y + c.h / 2));
      } else {
        gap = dy > 0 ? r.y - (c.y + c.h) : c.y - (r.y + r.h);
        overlap = Math.min(c.x + c.w, r.x + r.w) - Math.max(c.x, r.x);
        middles = Math.abs(r.x + r.w / 2 - (c.x + c.w / 2));
      }
      if (gap < -0.5) continue;
      var score = overlap > 0 ? gap * 1e3 + middles : 1e9 + gap - overlap;
      if (score < bestScore) {
        bestScore = score;
        best = hits.top[i];
      }
    }
    return best;
  }

  function moveHighlight(dx, dy) {
    var from = topHitOf(state.highlight);
    if (from < 0) {
      showHighlight();
      return;
    }
    var to = neighbour(from, dx, dy);
    if (to >= 0) state.highlight = state.hits.nodes[to];
    showHighlight();
  }

  // Wires the canvas: hover, click and keys (onZoom(folder)), and resizing.
  function attach(onZoom) {
    var canvas = dom.byId("map");
    canvas.addEventListener("mousemove", function (e) {
      var hit = hitAt(e);
      if (hit) showTooltip(hit, e.clientX, e.clientY);
      else hideTooltip();
    });
    canvas.addEventListener("mouseleave", function () {
      hideTooltip();
      showHighlight();
    });
    canvas.addEventListener("focus", showHighlight);
    canvas.addEventListener("blur", hideTooltip);
    canvas.addEventListener("keydown", function (e) {
      if (e.altKey || e.ctrlKey || e.metaKey) return; // Alt+Up goes up, as anywhere on the page
      var arrow = ARROWS[e.key];
      if (arrow) {
        e.preventDefault();
        moveHighlight(arrow[0], arrow[1]);
      } else if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        if (state.highlight && state.highlight.isFolder) onZoom(state.highlight);
      }
    });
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

  ns.mapview = { paint: paint, hideTooltip: hideTooltip, attach: attach, neighbour: neighbour };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
