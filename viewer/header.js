// The header above the picture: the status line, the banners, the summary of
// the scan and the breadcrumb of the current folder.
(function (ns) {
  "use strict";

  var format = ns.format;
  var state = ns.state;
  var dom = ns.dom;
  var el = dom.el;
  var visible = format.visible;

  function setStatus(text) {
    dom.byId("status").textContent = text;
  }

  function setFileName(name) {
    dom.byId("file-name").textContent = visible(name);
  }

  // The breadcrumb shows at most this many folders: the root and the ones
  // nearest the current folder, with one "…" for those between (a tree
  // thousands of levels deep would otherwise make a button, and a whole
  // path, for every level).
  var CRUMBS_SHOWN = 12;

  // onZoom(folder) is called when a crumb is clicked.
  function showBreadcrumb(onZoom) {
    var nav = dom.byId("breadcrumb");
    nav.textContent = "";
    if (!state.current) return;
    var chain = ns.model.ancestry(state.current);
    var left = chain.length > CRUMBS_SHOWN ? chain.length - CRUMBS_SHOWN + 1 : 0;
    var shown = left ? [chain[0], null].concat(chain.slice(1 + left)) : chain;
    shown.forEach(function (folder, i) {
      if (i) nav.appendChild(el("span", "sep", "›"));
      // The "…" goes to the nearest of the folders it stands for.
      var target = folder || chain[left];
      var b = el("button", "", folder ? visible(folder.name) : "…");
      b.type = "button";
      b.title = folder
        ? visible(target.path)
        : format.count(left, "folder", "folders") + " between; goes to " + visible(target.path);
      if (folder === state.current) b.setAttribute("aria-current", "location");
      b.addEventListener("click", function () {
        onZoom(target);
      });
      nav.appendChild(b);
    });
    nav.appendChild(el("span", "sep", "  (Backspace or Alt+↑ goes up)"));
  }

  function showSummary() {
    var model = state.model;
    var stats = state.reader.stats;
    var box = dom.byId("summary");
    box.textContent = "";
    if (!model.root) {
      box.textContent =
        stats.records || stats.unreadable ? "No files or folders in this file." : "";
      return;
    }
    var root = model.root;
    var parts = [
      ["Total ", format.binary(root.size) + " (" + format.bytes(root.size, root.exact) + ")"],
      ["", format.count(root.fileCount, "file", "files")],
      ["", format.count(root.folderCount, "folder", "folders")],
      ["in ", visible(root.path)]
    ];
    parts.forEach(function (p, i) {
      if (i) box.appendChild(document.createTextNode(" · "));
      if (p[0]) box.appendChild(document.createTextNode(p[0]));
      box.appendChild(el("b", "", p[1]));
    });
    var extra =
      stats.format === "ncdu"
        ? " · read from " +
          (stats.program ? visible(stats.program) + "'s" : "an") +
          " export (ncdu's JSON, " +
          stats.encoding +
          ")"
        : " · " + format.count(stats.records, "record", "records") + " read as " + stats.encoding;
    if (stats.notRegular || stats.excluded)
      extra +=
        ", " +
        format.count(stats.notRegular + stats.excluded, "entry", "entries") +
        " left out as not regular files or excluded from that scan";
    if (model.counts.repeats)
      extra += ", " + format.count(model.counts.repeats, "repeat", "repeats") + " counted once";
    box.appendChild(document.createTextNode(extra));
  }

  function banner(kind, text) {
    dom.byId("banners").appendChild(el("div", "banner-" + kind, text));
  }

  function showBanners() {
    dom.byId("banners").textContent = "";
    var stats = state.reader.stats;
    if (stats.completeAtEnd < 2 && stats.format === "ncdu") {
      banner(
        "warning",
        "This export is cut short: the file ends before its root folder does, so totals show only what the file holds."
      );
    } else if (stats.completeAtEnd < 2) {
      if (state.phase === "reading")
        banner("info", "The scan is still being written: the picture grows as records arrive.");
      else
        banner(
          "warning",
          "This is not a complete scan: the file does not end with vorlith's two completion records (" +
            stats.completeAtEnd +
            " found at its end). The scan was cut short or is still running, so totals show only what the file holds."
        );
    }
    if (stats.unreadable) {
      var first = stats.unreadableSamples[0];
      banner(
        "error",
        format.count(stats.unreadable, "line", "lines") +
          " could not be read and " +
          (stats.unreadable === 1 ? "was" : "were") +
          " skipped (first at line " +
          first.line +
          ": " +
          visible(first.text.slice(0, 60)) +
          ")."
      );
    }
    var marked = state.model.markCounts();
    if (marked.unreadable)
      banner(
        "warning",
        format.count(marked.unreadable, "folder", "folders") +
          " could not be read when the scan was made (outlined orange)."
      );
    if (marked.mismatch)
      banner(
        "error",
        format.count(marked.mismatch, "folder's", "folders'") +
          " recorded total differs from the sum of the files this file holds below it (outlined red, ⚠ in the lists)."
      );
    if (marked.unfinished && stats.completeAtEnd >= 2)
      banner(
        "warning",
        format.count(marked.unfinished, "folder has", "folders have") +
          " no recorded total: their scan did not finish (outlined orange)."
      );
  }

  ns.header = {
    setStatus: setStatus,
    setFileName: setFileName,
    showBreadcrumb: showBreadcrumb,
    showSummary: showSummary,
    showBanners: showBanners
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
