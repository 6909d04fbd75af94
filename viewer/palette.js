// Colours and marks: the fill of a file (by extension), of the block of items
// too small to draw and of folder frames; the rule that marks a folder whose
// recorded total disagrees with the files below it or is missing; and the
// legend that explains the colours.
(function (ns) {
  "use strict";

  var format = ns.format;
  var state = ns.state;

  // The extensions that take the most space get these, in order.
  var EXTENSIONS = [
    "#4e79a7",
    "#f28e2b",
    "#e15759",
    "#76b7b2",
    "#59a14f",
    "#edc948",
    "#b07aa1",
    "#ff9da7",
    "#9c755f",
    "#8cd17d",
    "#a0cbe8",
    "#ffbe7d"
  ];
  var OTHER = "#b9bcc2"; // every other extension
  var LUMP = "#6b7079"; // items too small to draw, drawn together
  var FRAMES = ["#262a31", "#30353d", "#3a4049", "#444b55", "#4e5661"]; // folder frames by depth
  var MARKS = { mismatch: "#ff4d4d", unfinished: "#ffb020" }; // outlines of marked folders
  var HEADER_TEXT = "#f2f4f7"; // folder names on their frames
  var HIGHLIGHT = ["#000000", "#ffffff"]; // the outline of the item under the pointer or the keyboard: dark, then light inside

  // Relative luminance and contrast ratio as WCAG 2 defines them, of colours
  // written #rrggbb.
  function luminance(hex) {
    var v = parseInt(hex.slice(1), 16);
    var rgb = [v >> 16, (v >> 8) & 255, v & 255].map(function (c) {
      c /= 255;
      return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  }

  function contrast(a, b) {
    var la = luminance(a);
    var lb = luminance(b);
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  }

  // The colour of a label on a fill: black or white, whichever stands out
  // more (at least 4.58 : 1 on any fill).
  function textOn(fill) {
    return contrast(fill, "#000000") >= contrast(fill, "#ffffff") ? "#000000" : "#ffffff";
  }

  // Gives the largest extensions their colours (extensions: the scan's
  // extension table, largest first).
  function assign(extensions) {
    state.colours = new Map();
    for (var i = 0; i < extensions.length && i < EXTENSIONS.length; i++)
      state.colours.set(extensions[i].ext, EXTENSIONS[i]);
  }

  function ofExtension(ext) {
    return state.colours.get(ext) || OTHER;
  }

  function ofFile(file) {
    return ofExtension(file.ext);
  }

  // "mismatch" when a folder's recorded total differs from the sum of the
  // files below it, "unfinished" when a folder other than the root has no
  // recorded total or the tool that made the file (ncdu, gdu) could not read
  // it, else null.
  function markOf(folder) {
    if (folder.mismatch) return "mismatch";
    if (folder.unreadable) return "unfinished";
    if (folder.parent && folder.recorded === null) return "unfinished";
    return null;
  }

  function markText(folder) {
    var mark = markOf(folder);
    if (mark === "mismatch")
      return (
        "Recorded total " +
        format.bytes(folder.recorded, folder.recordedExact) +
        " differs from the files this scan holds below it"
      );
    if (mark === "unfinished" && folder.unreadable)
      return "Could not be read when the scan was made: its contents are missing";
    if (mark === "unfinished")
      return "No recorded total: the scan of this folder did not finish in this file";
    return "";
  }

  function showLegend(box, extensions) {
    box.textContent = "";
    function entry(colour, text) {
      var s = ns.dom.el("span");
      var sw = ns.dom.el("i");
      sw.style.background = colour;
      s.appendChild(sw);
      s.appendChild(document.createTextNode(text));
      box.appendChild(s);
    }
    for (var i = 0; i < extensions.length && i < EXTENSIONS.length; i++)
      entry(EXTENSIONS[i], format.extension(extensions[i].ext));
    if (extensions.length > EXTENSIONS.length) entry(OTHER, "other");
    entry(LUMP, "blocks of small items");
  }

  ns.palette = {
    EXTENSIONS: EXTENSIONS,
    OTHER: OTHER,
    HEADER_TEXT: HEADER_TEXT,
    HIGHLIGHT: HIGHLIGHT,
    contrast: contrast,
    textOn: textOn,
    LUMP: LUMP,
    FRAMES: FRAMES,
    MARKS: MARKS,
    assign: assign,
    ofExtension: ofExtension,
    ofFile: ofFile,
    markOf: markOf,
    markText: markText,
    showLegend: showLegend
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
