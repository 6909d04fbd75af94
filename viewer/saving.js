// Saving what is loaded: the tree as an ncdu export (ncdu.js) and the
// contents list as CSV (csv.js). A page opened from disk cannot write files,
// so each is offered as the download of a Blob.
(function (ns) {
  "use strict";

  var state = ns.state;
  var dom = ns.dom;

  function download(parts, type, name) {
    var blob = new Blob(parts, { type: type });
    var url = URL.createObjectURL(blob);
    var a = dom.el("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () {
      URL.revokeObjectURL(url);
    }, 60000);
    return blob;
  }

  // The loaded file's name without its extension, for the saved one.
  function baseName() {
    var name = state.fileName || "scan";
    var dot = name.lastIndexOf(".");
    return dot > 0 ? name.slice(0, dot) : name;
  }

  function saveNcdu() {
    if (!state.model || !state.model.root) return null;
    return download(ns.ncdu.write(state.model), "application/json", baseName() + ".ncdu.json");
  }

  // The rows of the contents list as the page shows them (in its order, with
  // the change columns when comparing; during a find, the matches), every
  // row rather than the first few hundred.
  function listRows() {
    var folder = state.shown;
    var items = ns.model.itemsOf(folder);
    var changes = ns.compareView.active();
    if (changes) items = ns.compareView.order(items);
    return items.map(function (i) {
      return {
        name: i.name,
        path: i.path,
        isFolder: i.isFolder,
        size: i.size,
        exact: i.exact,
        files: i.isFolder ? i.fileCount : 1,
        node: i
      };
    });
  }

  function changeOf(row) {
    var n = ns.compareView.whole(row.node); // a find's folder: the change of the whole folder
    return { before: n.before, delta: ns.compare.growth(n), status: ns.compare.changeOf(n) };
  }

  function saveCsv() {
    if (!state.shown) return null;
    var text = ns.csv.listCsv(listRows(), ns.compareView.active() ? changeOf : null);
    var name = baseName() + " - " + state.current.name + (state.find ? " - matches" : "");
    return download([text], "text/csv;charset=utf-8", name.replace(/[\\/:*?"<>|]+/g, "_") + ".csv");
  }

  dom.byId("save-ncdu").addEventListener("click", saveNcdu);
  dom.byId("save-csv").addEventListener("click", saveCsv);

  ns.saving = { saveNcdu: saveNcdu, saveCsv: saveCsv, listRows: listRows };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
