// The page's state, every field in one place. The other page scripts read
// and write it; nothing else adds fields to it.
(function (ns) {
  "use strict";

  ns.state = {
    // What is loaded
    phase: "idle", // idle, reading, ready, failed (the load ended with an error)
    session: null, // the load that owns the page: {name, model, reader, stop} (loading.js)
    model: null, // the session's tree (model.js)
    reader: null, // the session's reader (sources.js); its stats feed the header
    fileName: "",
    following: null, // {handle, timer} while a growing file is followed
    compare: null, // {name, model, result, records, ms, matchMs} after a compare: model is the tree compared (compare.js)
    comparing: null, // the session reading an earlier scan for a compare (loading.js readEarlier)
    childOrder: "size", // the contents list by "size" or by "change" (when comparing)
    served: null, // spacemap's answer to /api/state when it serves the page, else null (served.js)
    scan: null, // the server's scan the page shows: {id, status, kept, session} (served.js)

    // What is shown
    current: null, // the scan's folder the picture is zoomed to
    shown: null, // what the picture and the lists show: current, or during a find its mirror (find.js)
    findText: "", // the find box's text, applied again to each scan loaded
    find: null, // while the find box holds patterns: {matcher, result} (find.js compile, filter)
    findSpare: null, // the arrays of the last find ended, for the next one to take over (find.js giveBack)
    hits: { nodes: [], rects: [], top: [] }, // what the last paint drew, for hit tests (treemap.js)
    highlight: null, // the item the arrow keys have reached in the picture (mapview.js)
    colours: new Map(), // extension -> fill, from the current extension table
    listCache: new Map(), // folder -> rows of its side tables, until the tree changes
    mapSize: null, // {w, h} of the picture's box in CSS pixels, from the resize observer

    // Timings the benchmark reads
    loadStarted: 0, // performance.now() when the load began
    loadMs: null, // from choosing the file to the first picture; null until then
    timings: null, // {readMs, showMs, refreshMs, paintMs} of the last finished load
    refreshMs: null, // the last model refresh
    lastPaintMs: null, // the last paint of the picture
    findMs: null, // the last filtering of the tree by the find box
    paintedAt: null // performance.now() at the end of the last paint
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
