// A rectangle and a list of sizes in, one rectangle per size out: the
// squarified treemap (Bruls, Huizing and van Wijk). Sizes must come largest
// first; each rectangle's area is its share of the whole rectangle. Pure:
// nothing here knows of the page or of the tree.
(function (ns) {
  "use strict";

  // The worst aspect ratio of a row of areas laid along a side of length
  // `side`, given the row's sum, smallest and largest area.
  function worst(sum, min, max, side) {
    var s2 = side * side;
    var t2 = sum * sum;
    return Math.max((s2 * max) / t2, t2 / (s2 * min));
  }

  var RECT = 4; // numbers per rectangle in the output: x, y, width, height

  function put(out, i, x, y, w, h) {
    out[RECT * i] = x;
    out[RECT * i + 1] = y;
    out[RECT * i + 2] = w;
    out[RECT * i + 3] = h;
  }

  // Returns a Float64Array of x, y, width, height for each size, in the
  // order of the sizes. Zero sizes get empty rectangles.
  function squarify(x, y, width, height, sizes) {
    var n = sizes.length;
    var out = new Float64Array(RECT * n);
    var total = 0;
    for (var i = 0; i < n; i++) total += sizes[i];
    if (n === 0 || total <= 0 || width <= 0 || height <= 0) return out;
    var scale = (width * height) / total;
    var start = 0;
    while (start < n && sizes[start] > 0) {
      var side = Math.min(width, height);
      // Grow the row while its worst aspect ratio does not get worse.
      var sum = sizes[start] * scale;
      var min = sum;
      var max = sum;
      var end = start + 1;
      var current = worst(sum, min, max, side);
      while (end < n && sizes[end] > 0) {
        var a = sizes[end] * scale;
        var next = worst(sum + a, Math.min(min, a), Math.max(max, a), side);
        if (next > current) break;
        sum += a;
        min = Math.min(min, a);
        max = Math.max(max, a);
        current = next;
        end++;
      }
      // The row fills a strip along the shorter side; the last row takes
      // whatever is left so that rounding leaves no gap.
      var last = end >= n || !(sizes[end] > 0);
      if (width >= height) {
        var stripW = last ? width : Math.min(width, sum / height);
        var yy = y;
        for (var j = start; j < end; j++) {
          var h = j === end - 1 ? y + height - yy : (sizes[j] * scale) / stripW;
          put(out, j, x, yy, stripW, h);
          yy += h;
        }
        x += stripW;
        width -= stripW;
      } else {
        var stripH = last ? height : Math.min(height, sum / width);
        var xx = x;
        for (var k = start; k < end; k++) {
          var w = k === end - 1 ? x + width - xx : (sizes[k] * scale) / stripH;
          put(out, k, xx, y, w, stripH);
          xx += w;
        }
        y += stripH;
        height -= stripH;
      }
      start = end;
    }
    return out;
  }

  ns.layout = { RECT: RECT, squarify: squarify };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
