// The compare on the page: reading an earlier scan (button or its own drop
// target), the summary of what changed, the colours by change with their
// legend, the change column of the contents list, and the tables of the
// folders that grew most, the largest new files and what is gone.
//
// The colours are from Okabe and Ito's palette, made to stay apart for
// people with red-green colour blindness: more space in warm colours (grew
// vermillion, new yellow, light where vermillion is dark), less in blues
// (shrank blue, gone sky blue, only in the lists: it has no area), unchanged
// light grey. Simulated for protanopia, deuteranopia and tritanopia
// (Machado, Oliveira and Fernandes 2009), no two of them nor the block of
// small items come closer than 23 in CIELAB distance.
(function (ns) {
  "use strict";

  var format = ns.format;
  var state = ns.state;
  var dom = ns.dom;
  var el = dom.el;
  var visible = format.visible;
  var compareLib = ns.compare;

  var COLOURS = {
    grew: "#d55e00",
    shrank: "#0072b2",
    new: "#f0e442",
    gone: "#56b4e9",
    unchanged: "#b9bcc2"
  };
  // Folder frames: the same hues, dark enough for the white header text.
  var FRAMES = { grew: "#8a3c00", shrank: "#00466e", new: "#6b6514" };
  var LABELS = { grew: "grew", shrank: "shrank", new: "new", gone: "gone", unchanged: "unchanged" };
  var GREW_SHOWN = 20;
  var NEW_SHOWN = 20;
  var GONE_SHOWN = 50;

  function active() {
    return !!state.compare && state.compare.model === state.model;
  }

  function colourOf(file) {
    return COLOURS[compareLib.changeOf(file)];
  }

  // A find's folders (find.js) mirror the scan's: their change is that of
  // the whole folder they mirror.
  function whole(node) {
    return node.source || node;
  }

  function frameOf(folder) {
    return FRAMES[compareLib.changeOf(whole(folder))] || null;
  }

  // "+1.5 MiB", "−300 KiB", "new", "="
  function changeText(node) {
    if (node.source) node = node.source; // a find's folder: the change of the whole folder
    var status = compareLib.changeOf(node);
    if (status === "new") return "new";
    if (status === "unchanged") return "=";
    var d = node.size - node.before;
    return (d > 0 ? "+" : "−") + format.binary(Math.abs(d));
  }

  // The hover line for a painted item, or null when nothing is compared.
  function describe(node) {
    if (!active() || node.lump) return null;
    if (node.source) node = node.source;
    var status = compareLib.changeOf(node);
    var since = " since " + visible(state.compare.name);
    if (status === "new") return "New" + since;
    if (status === "unchanged") return "Unchanged" + since;
    var d = node.size - node.before;
    return (
      (d > 0 ? "Grew by " : "Shrank by ") +
      format.bytes(Math.abs(d)) +
      since +
      " (was " +
      format.binary(node.before) +
      ")"
    );
  }

  function changeCell(node) {
    if (node.source) node = node.source;
    var status = compareLib.changeOf(node);
    var td = el("td", "num change");
    var sw = el("span", "swatch");
    sw.style.background = COLOURS[status];
    td.appendChild(sw);
    td.appendChild(document.createTextNode(changeText(node)));
    td.title = LABELS[status] + (node.before !== null ? ": was " + format.bytes(node.before) : "");
    return td;
  }

  // The contents list in the order chosen: by size as the model keeps it, or
  // by change, the largest growth first and the largest shrinking last.
  function order(items) {
    if (state.childOrder !== "change") return items;
    return items.slice().sort(function (a, b) {
      return compareLib.growth(whole(b)) - compareLib.growth(whole(a)) || b.size - a.size;
    });
  }

  // The Change heading of the contents list switches its order.
  function sortableHeader(table) {
    var th = table.rows[0].cells[table.rows[0].cells.length - 1];
    th.className = "sortable";
    th.tabIndex = 0;
    th.title =
      state.childOrder === "change"
        ? "Sorted by change; click to sort by size"
        : "Click to sort by change";
    if (state.childOrder === "change") th.textContent = "Change ▼";
    function toggle() {
      state.childOrder = state.childOrder === "change" ? "size" : "change";
      ns.page.showLists();
    }
    th.addEventListener("click", toggle);
    th.addEventListener("keydown", function (e) {
      if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        toggle();
      }
    });
  }

  function signedBytes(d) {
    var text = d.exact !== null ? d.exact.toString() : String(d.size);
    var neg = text[0] === "-";
    var digits = neg ? text.slice(1) : text;
    return (neg ? "−" : "+") + format.grouped(digits) + (digits === "1" ? " byte" : " bytes");
  }

  function signedBinary(n) {
    return (n < 0 ? "−" : "+") + format.binary(Math.abs(n));
  }

  function signedCount(n) {
    return (n < 0 ? "−" : "+") + format.grouped(String(Math.abs(n)));
  }

  function showSummary() {
    var box = dom.byId("compare-summary");
    box.textContent = "";
    box.hidden = !active();
    if (box.hidden) return;
    var c = state.compare;
    var r = c.result;
    function add(text, bold) {
      box.appendChild(bold ? el("b", "", text) : document.createTextNode(text));
    }
    add("Since ");
    add(visible(c.name), true);
    add(": total ");
    add(signedBinary(r.total.size) + " (" + signedBytes(r.total) + ")", true);
    add(" · files ");
    add(signedCount(r.files), true);
    add(
      " · " +
        format.count(r.counts.grew, "file", "files") +
        " grew, " +
        format.grouped(String(r.counts.shrank)) +
        " shrank, " +
        format.grouped(String(r.counts.added)) +
        " new, " +
        format.grouped(String(r.counts.gone)) +
        " gone, " +
        format.grouped(String(r.counts.unchanged)) +
        " unchanged"
    );
    add(
      " · names matched " +
        (r.caseInsensitive ? "without regard to case (Windows paths)" : "exactly (POSIX paths)")
    );
    if (r.earlierRoot !== null && state.model.root && r.earlierRoot !== state.model.root.path)
      add(" · the earlier scan is of " + visible(r.earlierRoot));
    var end = el("button", "", "End compare");
    end.type = "button";
    end.id = "compare-end";
    end.addEventListener("click", function () {
      state.compare = null;
      state.model.setBefore(null);
      state.childOrder = "size";
      ns.page.showModel();
    });
    box.appendChild(document.createTextNode(" "));
    box.appendChild(end);
  }

  function showLegend() {
    var box = dom.byId("legend");
    box.textContent = "";
    ["grew", "shrank", "new", "gone", "unchanged"].forEach(function (status) {
      var s = el("span");
      var sw = el("i");
      sw.style.background = COLOURS[status];
      s.appendChild(sw);
      s.appendChild(
        document.createTextNode(
          LABELS[status] + (status === "gone" ? " (listed beside: no area)" : "")
        )
      );
      box.appendChild(s);
    });
    var lump = el("span");
    var lsw = el("i");
    lsw.style.background = ns.palette.LUMP;
    lump.appendChild(lsw);
    lump.appendChild(document.createTextNode("blocks of small items"));
    box.appendChild(lump);
  }

  // After every showing of the model: the compare's parts, or none.
  function show() {
    if (state.compare && !active()) state.compare = null; // another scan was loaded since
    var loaded = !!(state.model && state.model.root);
    dom.byId("compare-button").hidden = !loaded;
    dom.byId("compare-drop").hidden = !loaded;
    dom.byId("save-ncdu").hidden = !loaded;
    dom.byId("save-csv").hidden = !loaded;
    showSummary();
    if (active()) showLegend();
  }

  // ---- the side tables of the compare ----

  function pathCell(node, status) {
    var td = el("td", "path");
    var sw = el("span", "swatch");
    sw.style.background = COLOURS[status];
    td.appendChild(sw);
    td.appendChild(document.createTextNode(visible(node.path)));
    td.title = visible(node.path);
    return td;
  }

  var TABLES = [
    {
      id: "grew-most",
      active: active,
      title: function () {
        return "Folders that grew most";
      },
      rows: function (folder) {
        return compareLib.grewMost(whole(folder), GREW_SHOWN);
      },
      fill: function (table, folder, rows, actions) {
        dom.headerRow(table, [["Grew", "84px", true], ["Now", "72px", true], ["Folder"]]);
        rows.forEach(function (f) {
          var tr = el("tr", "zoomable");
          tr.dataset.path = f.path;
          tr.tabIndex = 0;
          tr.appendChild(
            el("td", "num", f.before === null ? "new" : "+" + format.binary(compareLib.growth(f)))
          );
          tr.appendChild(el("td", "num", format.binary(f.size)));
          tr.appendChild(pathCell(f, compareLib.changeOf(f)));
          tr.addEventListener("click", function () {
            actions.zoomTo(f);
          });
          table.appendChild(tr);
        });
        if (!rows.length) dom.noteRow(table, "No folder below this one grew.", 3);
      }
    },
    {
      id: "new-files",
      active: active,
      title: function () {
        return "Largest new files";
      },
      rows: function (folder) {
        return compareLib.largestNew(whole(folder), NEW_SHOWN);
      },
      fill: function (table, folder, rows) {
        dom.headerRow(table, [["Size", "72px", true], ["File"]]);
        rows.forEach(function (file) {
          var tr = el("tr");
          tr.dataset.path = file.path;
          var size = el("td", "num", format.binary(file.size));
          size.title = format.bytes(file.size, file.exact);
          tr.appendChild(size);
          tr.appendChild(pathCell(file, "new"));
          table.appendChild(tr);
        });
        if (!rows.length) dom.noteRow(table, "No new files below this folder.", 2);
      }
    },
    {
      id: "gone",
      active: active,
      title: function () {
        return "Gone since the earlier scan";
      },
      rows: function (folder) {
        return compareLib.goneBelow(state.compare.result, whole(folder));
      },
      fill: function (table, folder, rows) {
        dom.headerRow(table, [["Size", "72px", true], ["Files", "56px", true], ["Path"]]);
        rows.slice(0, GONE_SHOWN).forEach(function (g) {
          var tr = el("tr");
          tr.dataset.path = g.path;
          var size = el("td", "num", format.binary(g.size));
          size.title = format.bytes(g.size, g.exact);
          tr.appendChild(size);
          tr.appendChild(el("td", "num", format.grouped(String(g.files))));
          tr.appendChild(pathCell(g, "gone"));
          table.appendChild(tr);
        });
        if (rows.length > GONE_SHOWN) {
          var rest = 0;
          for (var i = GONE_SHOWN; i < rows.length; i++) rest += rows[i].size;
          dom.noteRow(
            table,
            "and " +
              format.count(rows.length - GONE_SHOWN, "more", "more") +
              " (" +
              format.binary(rest) +
              ")",
            3
          );
        }
        if (!rows.length) dom.noteRow(table, "Nothing below this folder is gone.", 3);
      }
    }
  ];
  // After the contents list, before the largest files.
  Array.prototype.splice.apply(ns.side.tables, [1, 0].concat(TABLES));

  // ---- reading the earlier scan ----

  // Compares the page's tree with an earlier scan: a file, or any source
  // that loading.js reads (the server's kept scans).
  function load(file) {
    return compareWith(ns.loading.fileSource(file));
  }

  function compareWith(source) {
    if (!state.model || !state.model.root) return Promise.resolve();
    var current = state.model;
    var started = performance.now();
    var size = typeof source.size === "number" ? source.size : null;
    ns.header.setStatus("Reading the earlier scan " + visible(source.name) + "…");
    var lastShown = 0;
    var job = null;
    var promise = ns.loading.readEarlier(source, function (done) {
      var now = performance.now();
      if (state.comparing !== job || now - lastShown < 50) return;
      lastShown = now;
      ns.header.setStatus(
        "Reading the earlier scan… " +
          (size !== null ? format.percent(done, size) : format.binary(done))
      );
    });
    job = state.comparing;
    return promise
      .then(function (earlier) {
        if (!earlier || state.model !== current) return;
        var read = performance.now();
        var result = compareLib.compare(current, earlier.model);
        // Only what the compare keeps of the earlier tree stays: `before`
        // on the current nodes and the list of what is gone.
        state.compare = {
          name: source.name,
          model: current,
          result: result,
          records: earlier.reader.stats.records,
          ms: performance.now() - started,
          matchMs: performance.now() - read
        };
        state.listCache = new Map();
        ns.page.showModel();
        ns.header.setStatus("Compared with " + visible(source.name) + ".");
      })
      .catch(function (err) {
        ns.header.setStatus("Could not read the earlier scan: " + err);
      });
  }

  function init() {
    var input = dom.byId("compare-input");
    input.addEventListener("change", function () {
      if (input.files && input.files[0]) load(input.files[0]);
      input.value = "";
    });
    var drop = dom.byId("compare-drop");
    drop.addEventListener("dragover", function (e) {
      e.preventDefault();
      e.stopPropagation();
      drop.classList.add("over");
    });
    drop.addEventListener("dragleave", function () {
      drop.classList.remove("over");
    });
    // Dropped here, a file is the earlier scan, not a new one to show.
    drop.addEventListener("drop", function (e) {
      e.preventDefault();
      e.stopPropagation();
      drop.classList.remove("over");
      document.body.classList.remove("dragging");
      var files = e.dataTransfer && e.dataTransfer.files;
      if (files && files[0]) load(files[0]);
    });
  }

  ns.compareView = {
    COLOURS: COLOURS,
    active: active,
    colourOf: colourOf,
    frameOf: frameOf,
    describe: describe,
    changeCell: changeCell,
    order: order,
    whole: whole,
    sortableHeader: sortableHeader,
    show: show,
    load: load,
    compareWith: compareWith
  };
  init();
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
