// Small helpers for building the page's elements.
(function (ns) {
  "use strict";

  function byId(id) {
    return document.getElementById(id);
  }

  function el(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // columns: [title, width or undefined, right-aligned]
  function headerRow(table, columns) {
    var tr = el("tr");
    columns.forEach(function (n) {
      var th = el("th", "", n[0]);
      if (n[1]) th.style.width = n[1];
      if (n[2]) th.style.textAlign = "right";
      tr.appendChild(th);
    });
    table.appendChild(tr);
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

  ns.dom = { byId: byId, el: el, headerRow: headerRow, noteRow: noteRow };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
