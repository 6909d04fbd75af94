// Paints a folder's tree on a canvas and answers which item lies under a
// point. Rectangles come from the squarified layout; a folder gets a header
// with its name where it fits, and items too small to see are drawn together
// as one block of "smaller items", so that a million files paint quickly;
// the block is shaded in the colour of what fills most of it.
(function (ns) {
  "use strict";

  var HEADER = 17; // header height of a folder that has room for its name
  var MIN_AREA = 9; // px² (3 by 3): smaller items are drawn together as one block
  var FILE_LABEL_W = 46;
  var FILE_LABEL_H = 15;
  var HEADER_MIN_W = 36; // narrower folders get no header
  var INSET_MIN = 5; // px: a folder at least this wide and high shows its items inside a 1 px frame
  var LUMP_ALPHA = 0.7; // blocks of small items: their colour, darkened by the frame below
  // Rectangles are kept as flat lists of numbers, RECT numbers each:
  // x, y, width, height (the layout's output, the hit list, the fill groups).
  var RECT = ns.layout.RECT;
  var FONT = '11px system-ui, "Segoe UI", "Noto Sans", "Noto Sans CJK SC", sans-serif';
  var BOLD = 'bold 11px system-ui, "Segoe UI", "Noto Sans", "Noto Sans CJK SC", sans-serif';

  // The text, or as much of it as fits with an ellipsis. Measuring is slow,
  // so the cut is first guessed from the full width, then corrected.
  // Widths of texts already measured, per font; names come back at every zoom.
  var widths = new Map();
  function measure(ctx, text) {
    var key = ctx.font + "\u0000" + text;
    var w = widths.get(key);
    if (w === undefined) {
      if (widths.size > 100000) widths.clear();
      w = ctx.measureText(text).width;
      widths.set(key, w);
    }
    return w;
  }

  function fitText(ctx, text, width) {
    var full = measure(ctx, text);
    if (full <= width) return text;
    var n = Math.floor((text.length * width) / full);
    while (n > 0 && ctx.measureText(text.slice(0, n) + "…").width > width) n--;
    return n ? text.slice(0, n) + "…" : "";
  }

  // Paints `folder` into the canvas area (0, 0, width, height) and returns
  // the hit list: every painted item with its rectangle, parents before
  // their children. colourOf(file) gives a file's fill, markOf(folder) its
  // mark or null, frameOf(folder), when given, the fill of its frame (null:
  // the frame colour of its depth).
  //
  // The layout is worked out first and the rectangles are then filled in
  // groups, one path per colour: folder frames by depth (a deeper frame lies
  // on a shallower one), then files, then the small-item blocks, then text.
  // Files never overlap one another or a frame deeper than their own
  // folder's, so the grouping paints the same picture as one rectangle at a
  // time, many times faster.
  function paint(ctx, folder, width, height, colourOf, markOf, frameOf) {
    var itemsOf = ns.model.itemsOf;
    var format = ns.format;
    var palette = ns.palette;
    // rects: one RECT per node; top: the numbers of the items that lie
    // directly in the folder painted
    var hits = { nodes: [], rects: [], top: [] };
    var marks = []; // {mark, x, y, w, h}
    var frames = []; // by depth: colour -> rectangles
    var fills = new Map(); // colour -> rectangles
    var lumps = new Map(); // colour -> rectangles of blocks of small items
    var headers = []; // {folder, x, y, w, mark}
    var labels = []; // {file, x, y, w, h, colour}

    function hit(node, x, y, w, h) {
      hits.nodes.push(node);
      hits.rects.push(x, y, w, h);
    }

    function contents(dir, x, y, w, h, depth) {
      if (w < 1 || h < 1 || !(dir.size > 0)) return;
      var items = itemsOf(dir);
      var scale = (w * h) / dir.size;
      var shown = 0;
      while (shown < items.length && items[shown].size * scale >= MIN_AREA) shown++;
      var sizes = new Array(shown);
      for (var i = 0; i < shown; i++) sizes[i] = items[i].size;
      var restSize = 0;
      var restColour = null;
      if (shown < items.length) {
        var byColour = new Map();
        var most = -1;
        for (var r = shown; r < items.length; r++) {
          var item = items[r];
          restSize += item.size;
          var colour = colourOf(item);
          var bytes = (byColour.get(colour) || 0) + item.size + 1;
          byColour.set(colour, bytes);
          if (bytes > most) {
            most = bytes;
            restColour = colour;
          }
        }
      }
      if (restSize > 0) sizes.push(restSize);
      var rects = ns.layout.squarify(x, y, w, h, sizes);
      for (var k = 0; k < sizes.length; k++) {
        var rx = rects[RECT * k];
        var ry = rects[RECT * k + 1];
        var rw = rects[RECT * k + 2];
        var rh = rects[RECT * k + 3];
        if (depth === 0) hits.top.push(hits.nodes.length);
        if (k === shown) {
          lump(restColour, rx, ry, rw, rh);
          hit(
            { lump: true, folder: dir, count: items.length - shown, size: restSize },
            rx,
            ry,
            rw,
            rh
          );
        } else if (items[k].isFolder) {
          folderBox(items[k], rx, ry, rw, rh, depth + 1);
        } else {
          fileBox(items[k], rx, ry, rw, rh);
        }
      }
    }

    // A block of small items, or a folder too small to show its items, is
    // shaded in the colour of what fills most of it: a file's colour for its
    // files, a folder's (that of its main extension, or of its change when
    // comparing) for its subfolders.
    function lump(colour, x, y, w, h) {
      var group = lumps.get(colour);
      if (!group) lumps.set(colour, (group = []));
      group.push(x, y, w, h);
    }

    function fileBox(file, x, y, w, h) {
      var colour = colourOf(file);
      var group = fills.get(colour);
      if (!group) fills.set(colour, (group = []));
      if (w > 2.5 && h > 2.5) group.push(x + 0.5, y + 0.5, w - 1, h - 1);
      else group.push(x, y, w, h);
      hit(file, x, y, w, h);
      if (w >= FILE_LABEL_W && h >= FILE_LABEL_H)
        labels.push({ file: file, x: x, y: y, w: w, h: h, colour: colour });
    }

    function folderBox(dir, x, y, w, h, depth) {
      var level = Math.min(depth, palette.FRAMES.length - 1);
      var colour = (frameOf && frameOf(dir)) || palette.FRAMES[level];
      var byColour = frames[level] || (frames[level] = new Map());
      var group = byColour.get(colour);
      if (!group) byColour.set(colour, (group = []));
      group.push(x, y, w, h);
      hit(dir, x, y, w, h);
      var mark = markOf(dir);
      if (mark) marks.push({ mark: mark, x: x, y: y, w: w, h: h });
      if (w >= HEADER_MIN_W && h >= HEADER + 10) {
        headers.push({ folder: dir, x: x, y: y, w: w, mark: mark });
        contents(dir, x + 2, y + HEADER, w - 4, h - HEADER - 2, depth);
      } else if (w >= INSET_MIN && h >= INSET_MIN) {
        contents(dir, x + 1, y + 1, w - 2, h - 2, depth);
      } else if (dir.size > 0) {
        if (w >= 3 && h >= 3) lump(colourOf(dir), x + 1, y + 1, w - 2, h - 2);
        else lump(colourOf(dir), x, y, w, h);
      }
    }

    function fillGroup(colour, rects) {
      ctx.fillStyle = colour;
      ctx.beginPath();
      for (var i = 0; i < rects.length; i += RECT)
        ctx.rect(rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
      ctx.fill();
    }

    contents(folder, 0, 0, width, height, 0);

    ctx.save();
    ctx.textBaseline = "top";
    ctx.fillStyle = palette.FRAMES[0];
    ctx.fillRect(0, 0, width, height);
    for (var d = 0; d < frames.length; d++) {
      if (frames[d])
        frames[d].forEach(function (rects, colour) {
          fillGroup(colour, rects);
        });
    }
    fills.forEach(function (rects, colour) {
      fillGroup(colour, rects);
    });
    ctx.globalAlpha = LUMP_ALPHA;
    lumps.forEach(function (rects, colour) {
      fillGroup(colour, rects);
    });
    ctx.globalAlpha = 1;

    ctx.font = FONT;
    labels.forEach(function (label) {
      var text = fitText(ctx, format.visible(label.file.name), label.w - 6);
      if (!text) return;
      ctx.fillStyle = palette.textOn(label.colour);
      ctx.fillText(text, label.x + 3, label.y + 3);
      var sizeText = format.binary(label.file.size);
      if (label.h >= 2 * FILE_LABEL_H + 2 && measure(ctx, sizeText) <= label.w - 6)
        ctx.fillText(sizeText, label.x + 3, label.y + 3 + FILE_LABEL_H);
    });
    ctx.font = BOLD;
    ctx.fillStyle = palette.HEADER_TEXT;
    headers.forEach(function (head) {
      var title =
        (head.mark ? "⚠ " : "") +
        format.visible(head.folder.name) +
        "  " +
        format.binary(head.folder.size);
      var fitted = fitText(ctx, title, head.w - 6);
      if (fitted) ctx.fillText(fitted, head.x + 3, head.y + 3);
    });
    // Marks go on top so that the children cannot hide them.
    ctx.setLineDash([5, 3]);
    ctx.lineWidth = 2;
    for (var m = 0; m < marks.length; m++) {
      var box = marks[m];
      ctx.strokeStyle = palette.MARKS[box.mark];
      ctx.strokeRect(box.x + 1, box.y + 1, box.w - 2, box.h - 2);
    }
    ctx.restore();
    return hits;
  }

  // The painted item with index i and its rectangle.
  function hitAt(hits, i) {
    var r = hits.rects;
    return {
      node: hits.nodes[i],
      x: r[RECT * i],
      y: r[RECT * i + 1],
      w: r[RECT * i + 2],
      h: r[RECT * i + 3]
    };
  }

  // The deepest painted item at (x, y), or null.
  function hitTest(hits, x, y) {
    var r = hits.rects;
    for (var i = hits.nodes.length - 1; i >= 0; i--) {
      var rx = r[RECT * i];
      var ry = r[RECT * i + 1];
      if (x >= rx && x < rx + r[RECT * i + 2] && y >= ry && y < ry + r[RECT * i + 3])
        return hitAt(hits, i);
    }
    return null;
  }

  ns.treemap = { RECT: RECT, paint: paint, hitTest: hitTest, hitAt: hitAt };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
