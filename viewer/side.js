// The tables beside the picture, about the folder shown (the current folder,
// or during a find its mirror, which holds only what matches: see find.js).
// Each table is defined once below (its element, its title, the rows it
// computes for a folder and how it writes them); the page builds the side
// pane from the list, in its order, and fills every table after each zoom.
(function (ns) {
  "use strict";

  var format = ns.format;
  var modelLib = ns.model;
  var state = ns.state;
  var palette = ns.palette;
  var dom = ns.dom;
  var el = dom.el;
  var visible = format.visible;

  var CHILDREN_SHOWN = 300; // rows of a folder's contents; the rest are summed in one note
  var LARGEST_SHOWN = 50; // files in the table of the largest files
  var EXTENSIONS_SHOWN = 100; // rows of the table by extension

  // A table: id of its <table> (its title gets id + "-title"); title(folder)
  // its heading; rows(folder), when given, what it lists, computed once per
  // folder until the tree or the find changes; fill(table, folder, rows,
  // actions) writes it, actions being {zoomTo(folder), find(text)};
  // active(), when given, whether it is shown at all.
  var TABLES = [
    {
      id: "children",
      title: function (folder) {
        if (!folder) return "Contents";
        return (folder.source ? "Matches in " : "Contents of ") + visible(folder.name);
      },
      fill: fillChildren
    },
    {
      id: "largest",
      title: function (folder) {
        if (!folder || !folder.source) return LARGEST_SHOWN + " largest files below this folder";
        return (
          format.count(folder.fileCount, "matching file", "matching files") +
          " below this folder, " +
          format.binary(folder.size) +
          (folder.fileCount > LARGEST_SHOWN ? "; the " + LARGEST_SHOWN + " largest" : "")
        );
      },
      rows: function (folder) {
        return modelLib.largestFiles(folder, LARGEST_SHOWN);
      },
      fill: fillLargest
    },
    {
      id: "extensions",
      title: function () {
        return "By extension";
      },
      rows: function (folder) {
        return folder === state.model.root
          ? state.model.extensions
          : modelLib.extensionTable(folder);
      },
      fill: fillExtensions
    }
  ];

  // Makes the headings and tables in the side pane, once.
  function build(pane) {
    TABLES.forEach(function (t) {
      var h = el("h2", "", t.title(null));
      h.id = t.id + "-title";
      var table = el("table", "list");
      table.id = t.id;
      pane.appendChild(h);
      pane.appendChild(table);
    });
    show(null);
  }

  // Fills every table for a folder; with no folder shown (no scan, an
  // empty one, a failed load), every table and its heading is hidden, as is
  // a table that is not active (t.active(), when given: the compare's).
  function show(folder, actions) {
    if (!folder) {
      TABLES.forEach(function (t) {
        dom.byId(t.id + "-title").hidden = true;
        var table = dom.byId(t.id);
        table.hidden = true;
        table.textContent = "";
      });
      return;
    }
    var cached = state.listCache.get(folder);
    if (!cached) {
      cached = {};
      TABLES.forEach(function (t) {
        if (t.rows && (!t.active || t.active())) cached[t.id] = t.rows(folder);
      });
      state.listCache.set(folder, cached);
    }
    TABLES.forEach(function (t) {
      var title = dom.byId(t.id + "-title");
      var table = dom.byId(t.id);
      var on = !t.active || t.active();
      title.hidden = table.hidden = !on;
      table.textContent = "";
      if (!on) return;
      title.textContent = t.title(folder);
      t.fill(table, folder, cached[t.id], actions);
    });
  }

  function swatch(colour) {
    var sw = el("span", "swatch");
    sw.style.background = colour;
    return sw;
  }

  function fillChildren(table, folder, rows, actions) {
    var changes = ns.compareView.active();
    var columns = [
      ["Name"],
      ["Size", "72px", true],
      ["Share", "60px", true],
      ["Files", "64px", true]
    ];
    if (changes) columns.push(["Change", "84px", true]);
    dom.headerRow(table, columns);
    if (changes) ns.compareView.sortableHeader(table);
    var items = changes ? ns.compareView.order(modelLib.itemsOf(folder)) : modelLib.itemsOf(folder);
    var shown = Math.min(items.length, CHILDREN_SHOWN);
    for (var i = 0; i < shown; i++) table.appendChild(childRow(folder, items[i], actions.zoomTo));
    if (items.length > shown) {
      var rest = 0;
      for (var r = shown; r < items.length; r++) rest += items[r].size;
      dom.noteRow(
        table,
        "and " +
          format.count(items.length - shown, "more item", "more items") +
          " (" +
          format.binary(rest) +
          ")",
        columns.length
      );
    }
    if (!items.length)
      dom.noteRow(
        table,
        folder.source ? "No file below this folder matches." : "This folder holds no files.",
        columns.length
      );
  }

  function childRow(folder, item, zoomTo) {
    var tr = el("tr");
    tr.dataset.path = item.path;
    var name = el("td", "name");
    if (item.isFolder) {
      var mark = palette.markOf(item);
      if (mark) {
        var m = el("span", "mark-" + mark, "⚠ ");
        m.title = palette.markText(item);
        name.appendChild(m);
      }
      name.appendChild(el("span", "folder-icon"));
      name.appendChild(document.createTextNode(visible(item.name)));
      tr.className = "zoomable";
      tr.tabIndex = 0;
      tr.title = "Zoom into " + visible(item.path);
      tr.addEventListener("click", function () {
        zoomTo(item);
      });
      tr.addEventListener("keydown", function (e) {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          zoomTo(item);
        }
      });
    } else {
      name.appendChild(swatch(palette.ofFile(item)));
      name.appendChild(document.createTextNode(visible(item.name)));
      tr.title = visible(item.path);
    }
    var bar = el("div", "bar");
    var fill = el("div");
    fill.style.width = (folder.size > 0 ? (100 * item.size) / folder.size : 0).toFixed(2) + "%";
    bar.appendChild(fill);
    name.appendChild(bar);
    tr.appendChild(name);
    var size = el("td", "num", format.binary(item.size));
    size.title = format.bytes(item.size, item.exact);
    tr.appendChild(size);
    tr.appendChild(el("td", "num", format.percent(item.size, folder.size)));
    tr.appendChild(el("td", "num", format.grouped(String(item.isFolder ? item.fileCount : 1))));
    if (ns.compareView.active()) tr.appendChild(ns.compareView.changeCell(item));
    return tr;
  }

  function fillLargest(table, folder, files) {
    dom.headerRow(table, [["Size", "72px", true], ["Path"]]);
    files.forEach(function (file) {
      var tr = el("tr");
      tr.dataset.path = file.path;
      var size = el("td", "num", format.binary(file.size));
      size.title = format.bytes(file.size, file.exact);
      tr.appendChild(size);
      var path = el("td", "path");
      path.appendChild(swatch(palette.ofFile(file)));
      path.appendChild(document.createTextNode(visible(file.path)));
      tr.appendChild(path);
      table.appendChild(tr);
    });
    if (!files.length) dom.noteRow(table, folder.source ? "No matches." : "No files.", 2);
  }

  // A click on a row finds the files with that extension.
  function fillExtensions(table, folder, rows, actions) {
    dom.headerRow(table, [
      ["Extension"],
      ["Files", "70px", true],
      ["Size", "72px", true],
      ["Share", "60px", true]
    ]);
    rows.slice(0, EXTENSIONS_SHOWN).forEach(function (row) {
      var tr = el("tr");
      var name = el("td", "name");
      name.appendChild(swatch(palette.ofExtension(row.ext)));
      name.appendChild(document.createTextNode(format.extension(row.ext)));
      tr.appendChild(name);
      tr.appendChild(el("td", "num", format.grouped(String(row.files))));
      tr.appendChild(el("td", "num", format.binary(row.bytes)));
      tr.appendChild(el("td", "num", format.percent(row.bytes, folder.size)));
      if (row.ext) {
        var pattern = ns.find.quote("*." + row.ext);
        tr.className = "pickable";
        tr.title = "Find " + visible(pattern);
        tr.addEventListener("click", function () {
          actions.find(pattern);
        });
      }
      table.appendChild(tr);
    });
    if (rows.length > EXTENSIONS_SHOWN)
      dom.noteRow(
        table,
        "and " + format.count(rows.length - EXTENSIONS_SHOWN, "more extension", "more extensions"),
        4
      );
  }

  ns.side = { tables: TABLES, build: build, show: show };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
