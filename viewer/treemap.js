// Paints a folder's tree on a canvas and answers which item lies under a
// point. Rectangles come from the squarified layout; a folder gets a header
// with its name where it fits, and items too small to see are drawn together
// as one block of "smaller items", so that a million files paint quickly.
(function (ns) {
  "use strict";

  var HEADER = 17; // header height of a folder that has room for its name
  var MIN_AREA = 6; // px²: smaller items are drawn as one block
  var FILE_LABEL_W = 46;
  var FILE_LABEL_H = 15;
  var FRAME = ["#262a31", "#30353d", "#3a4049", "#444b55", "#4e5661"];
  var LUMP = "#6b7079";
  var MARK_MISMATCH = "#ff4d4d";
  var MARK_UNFINISHED = "#ffb020";
  var FONT = '11px system-ui, "Segoe UI", "Noto Sans", "Noto Sans CJK SC", sans-serif';
  var BOLD = 'bold 11px system-ui, "Segoe UI", "Noto Sans", "Noto Sans CJK SC", sans-serif';

  // The text, or as much of it as fits with an ellipsis. Measuring is slow,
  // so the cut is first guessed from the full width, then corrected.
  function fitText(ctx, text, width) {
    var full = ctx.measureText(text).width;
    if (full <= width) return text;
    var n = Math.floor((text.length * width) / full);
    while (n > 0 && ctx.measureText(text.slice(0, n) + "…").width > width) n--;
    return n ? text.slice(0, n) + "…" : "";
  }

  // Dark text on light colours, white on dark ones.
  function textColourOn(hex) {
    var v = parseInt(hex.slice(1), 16);
    var lum = 0.299 * (v >> 16) + 0.587 * ((v >> 8) & 255) + 0.114 * (v & 255);
    return lum > 140 ? "#111" : "#fff";
  }

  // Paints `folder` into the canvas area (0, 0, width, height) and returns
  // the hit list: every painted item with its rectangle, parents before
  // their children. colourOf(file) gives a file's fill.
  function paint(ctx, folder, width, height, colourOf, markOf) {
    var itemsOf = ns.model.itemsOf;
    var format = ns.format;
    var hits = [];
    var marks = [];

    function hit(node, x, y, w, h, depth) {
      hits.push({ node: node, x: x, y: y, w: w, h: h, depth: depth });
    }

    function contents(dir, x, y, w, h, depth) {
      if (w < 1 || h < 1 || !(dir.size > 0)) return;
      var items = itemsOf(dir);
      var scale = (w * h) / dir.size;
      var shown = 0;
      while (shown < items.length && items[shown].size * scale >= MIN_AREA) shown++;
      var sizes = [];
      for (var i = 0; i < shown; i++) sizes.push(items[i].size);
      var restSize = 0;
      for (var r = shown; r < items.length; r++) restSize += items[r].size;
      if (restSize > 0) sizes.push(restSize);
      var rects = ns.layout.squarify(x, y, w, h, sizes);
      for (var k = 0; k < sizes.length; k++) {
        var rx = rects[4 * k];
        var ry = rects[4 * k + 1];
        var rw = rects[4 * k + 2];
        var rh = rects[4 * k + 3];
        if (k === shown) {
          ctx.fillStyle = LUMP;
          ctx.fillRect(rx, ry, rw, rh);
          hit({ lump: true, folder: dir, count: items.length - shown, size: restSize }, rx, ry, rw, rh, depth + 1);
        } else if (items[k].isFolder) {
          folderBox(items[k], rx, ry, rw, rh, depth + 1);
        } else {
          fileBox(items[k], rx, ry, rw, rh, depth + 1);
        }
      }
    }

    function fileBox(file, x, y, w, h, depth) {
      var colour = colourOf(file);
      ctx.fillStyle = colour;
      if (w > 2.5 && h > 2.5) ctx.fillRect(x + 0.5, y + 0.5, w - 1, h - 1);
      else ctx.fillRect(x, y, w, h);
      hit(file, x, y, w, h, depth);
      if (w >= FILE_LABEL_W && h >= FILE_LABEL_H) {
        var label = fitText(ctx, format.visible(file.name), w - 6);
        if (label) {
          ctx.fillStyle = textColourOn(colour);
          ctx.fillText(label, x + 3, y + 3);
          var sizeText = format.binary(file.size);
          if (h >= 2 * FILE_LABEL_H + 2 && ctx.measureText(sizeText).width <= w - 6)
            ctx.fillText(sizeText, x + 3, y + 3 + FILE_LABEL_H);
        }
      }
    }

    function folderBox(dir, x, y, w, h, depth) {
      ctx.fillStyle = FRAME[Math.min(depth, FRAME.length - 1)];
      ctx.fillRect(x, y, w, h);
      hit(dir, x, y, w, h, depth);
      var mark = markOf(dir);
      if (mark) marks.push({ mark: mark, x: x, y: y, w: w, h: h });
      if (w >= 36 && h >= HEADER + 10) {
        ctx.font = BOLD;
        var label = fitText(ctx, (mark ? "⚠ " : "") + format.visible(dir.name) + "  " + format.binary(dir.size), w - 6);
        ctx.fillStyle = "#f2f4f7";
        ctx.fillText(label, x + 3, y + 3);
        ctx.font = FONT;
        contents(dir, x + 2, y + HEADER, w - 4, h - HEADER - 2, depth);
      } else if (w >= 5 && h >= 5) {
        contents(dir, x + 1, y + 1, w - 2, h - 2, depth);
      }
    }

    ctx.save();
    ctx.font = FONT;
    ctx.textBaseline = "top";
    ctx.fillStyle = FRAME[0];
    ctx.fillRect(0, 0, width, height);
    contents(folder, 0, 0, width, height, 0);
    // Marks go on top so that the children cannot hide them.
    ctx.setLineDash([5, 3]);
    ctx.lineWidth = 2;
    for (var m = 0; m < marks.length; m++) {
      var box = marks[m];
      ctx.strokeStyle = box.mark === "mismatch" ? MARK_MISMATCH : MARK_UNFINISHED;
      ctx.strokeRect(box.x + 1, box.y + 1, box.w - 2, box.h - 2);
    }
    ctx.restore();
    return hits;
  }

  // The deepest painted item at (x, y), or null.
  function hitTest(hits, x, y) {
    for (var i = hits.length - 1; i >= 0; i--) {
      var r = hits[i];
      if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return r;
    }
    return null;
  }

  ns.treemap = {
    paint: paint,
    hitTest: hitTest,
    markColours: { mismatch: MARK_MISMATCH, unfinished: MARK_UNFINISHED }
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
