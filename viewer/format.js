// How sizes and counts are written on the page, in one place: exact bytes
// grouped by thousands, and binary units (1.5 GiB) for reading at a glance.
(function (ns) {
  "use strict";

  var UNITS = ["B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"];

  function grouped(digits) {
    return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ",");
  }

  // A node's size as exact digits: the BigInt sum where a Number would
  // have lost digits.
  function exactDigits(size, exact) {
    if (exact !== null && exact !== undefined) return exact.toString();
    return Math.round(size).toString();
  }

  function bytes(size, exact) {
    var digits = grouped(exactDigits(size, exact));
    return digits + (digits === "1" ? " byte" : " bytes");
  }

  function binary(size) {
    if (size < 1024) return size + " B";
    var unit = 0;
    while (size >= 1024 && unit < UNITS.length - 1) {
      size /= 1024;
      unit++;
    }
    var text = size >= 100 ? size.toFixed(0) : size >= 10 ? size.toFixed(1) : size.toFixed(2);
    if (text.indexOf(".") >= 0) text = text.replace(/\.?0+$/, "");
    return text + " " + UNITS[unit];
  }

  function count(n, one, many) {
    return grouped(String(n)) + " " + (n === 1 ? one : many);
  }

  function percent(part, whole) {
    if (!(whole > 0)) return "0 %";
    var p = (100 * part) / whole;
    return (p >= 10 || p === 0 ? p.toFixed(1) : p < 0.1 ? "<0.1" : p.toFixed(2)) + " %";
  }

  // Names may hold control characters, which no font shows; they are
  // written the way vorlith's JSON writes them (\t, \n, \u001b), so that
  // they can be seen and told apart.
  var ESCAPES = { 8: "\\b", 9: "\\t", 10: "\\n", 12: "\\f", 13: "\\r" };
  function visible(text) {
    return text.replace(/[\u0000-\u001f\u007f]/g, function (c) {
      var code = c.charCodeAt(0);
      return ESCAPES[code] || "\\u00" + (code < 16 ? "0" : "") + code.toString(16);
    });
  }

  // An extension as the lists and the legend name it.
  function extension(ext) {
    return ext ? "." + visible(ext) : "(no extension)";
  }

  function two(n) {
    return (n < 10 ? "0" : "") + n;
  }

  // A moment (ISO 8601 text or a Date) in the reader's own time zone:
  // "2026-12-17 17:40".
  function date(when) {
    var d = when instanceof Date ? when : new Date(when);
    if (isNaN(d.getTime())) return String(when);
    return (
      d.getFullYear() +
      "-" +
      two(d.getMonth() + 1) +
      "-" +
      two(d.getDate()) +
      " " +
      two(d.getHours()) +
      ":" +
      two(d.getMinutes())
    );
  }

  // A span of time as a clock shows it: "0:07", "12:30", "1:02:03".
  function duration(ms) {
    var s = Math.max(0, Math.floor(ms / 1000));
    var h = Math.floor(s / 3600);
    var m = Math.floor((s % 3600) / 60);
    return (h ? h + ":" + two(m) : String(m)) + ":" + two(s % 60);
  }

  ns.format = {
    date: date,
    duration: duration,
    visible: visible,
    bytes: bytes,
    binary: binary,
    count: count,
    percent: percent,
    grouped: grouped,
    extension: extension
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
