// The current list as CSV (RFC 4180): a header row, fields quoted when they
// hold a comma, a double quote or a line break (quotes doubled inside),
// lines ended by CRLF, sizes in exact bytes. Names are written as they are,
// control characters included; the page saves the text as UTF-8.
(function (ns) {
  "use strict";

  function field(value) {
    var s = value === null || value === undefined ? "" : String(value);
    return /[",\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
  }

  function table(rows) {
    var out = "";
    for (var i = 0; i < rows.length; i++) out += rows[i].map(field).join(",") + "\r\n";
    return out;
  }

  function digits(size, exact) {
    return exact !== null && exact !== undefined ? exact.toString() : String(size);
  }

  // rows: {name, path, isFolder, size, exact, files} as the list shows them
  // (for a find, the matching bytes and files). With change(row) given (a
  // compare is loaded), three columns say what the earlier scan held.
  function listCsv(rows, change) {
    var header = ["Name", "Path", "Kind", "Size (bytes)", "Files"];
    if (change) header.push("Earlier size (bytes)", "Change (bytes)", "Change");
    var out = [header];
    rows.forEach(function (r) {
      var line = [
        r.name,
        r.path,
        r.isFolder ? "folder" : "file",
        digits(r.size, r.exact),
        String(r.files)
      ];
      if (change) {
        var c = change(r);
        line.push(c.before === null ? "" : String(c.before), String(c.delta), c.status);
      }
      out.push(line);
    });
    return table(out);
  }

  ns.csv = { field: field, table: table, listCsv: listCsv };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
