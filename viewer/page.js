// The page as a whole: what is shown after a load or a zoom, and the
// controls that start either (file button, drop, follow button, keys). The
// jobs live in the scripts before this one: state.js (the page state),
// palette.js (colours, marks, legend), header.js (status, banners, summary,
// breadcrumb), side.js (the side tables), mapview.js (the picture, hover,
// clicks), find.js (the tree of what the find box matches) and loading.js
// (sessions that read scan files).
(function (ns) {
  "use strict";

  var state = ns.state;
  var format = ns.format;
  var dom = ns.dom;
  var header = ns.header;

  // Brings everything up to date after the model received records.
  function showModel() {
    var model = state.model;
    var started = performance.now();
    var changed = model.refresh();
    state.refreshMs = performance.now() - started;
    if (changed || !state.current) {
      state.listCache = new Map();
      ns.palette.assign(model.extensions);
      applyFind();
    }
    var current = state.current;
    if (!current || !model.hasFolder(current.path) || ns.model.ancestry(current)[0] !== model.root)
      current = model.root;
    state.current = current;
    header.showBanners();
    header.showSummary();
    ns.palette.showLegend(dom.byId("legend"), model.extensions);
    ns.compareView.show();
    if (ns.served) ns.served.show();
    render();
    if (state.phase === "ready" && !state.find && !state.findSpare) prepareFind(model);
  }

  // The arrays of a find, made at once and written while the page is idle
  // after a load, a slice at a time: memory written for the first time
  // costs more than the search itself at ten million files, and would
  // otherwise fall on the first find typed. A find begun meanwhile takes
  // them as they are.
  function prepareFind(model) {
    var spare = ns.find.spareFor(model);
    state.findSpare = spare;
    var arrays = [spare.matched, spare.sizes, spare.counts, spare.below];
    var a = 0;
    var from = 0;
    var SLICE = 1 << 20; // values written per turn
    (function next() {
      if (state.findSpare !== spare) return;
      var array = arrays[a];
      array.fill(0, from, from + SLICE);
      from += SLICE;
      if (from >= array.length) {
        a++;
        from = 0;
      }
      if (a < arrays.length) setTimeout(next, 0);
    })();
  }

  // Takes every figure of the tree shown before off the page, for a session
  // that has just begun: until it shows its own tree, and when its load
  // fails, nothing of another file stays beside its name.
  function clear() {
    state.current = null;
    state.shown = null;
    state.find = null;
    state.findSpare = null;
    state.highlight = null;
    dom.byId("summary").textContent = "";
    dom.byId("banners").textContent = "";
    dom.byId("legend").textContent = "";
    header.showBreadcrumb(zoomTo);
    ns.compareView.show();
    if (ns.served) ns.served.show();
    showFindCount();
    ns.mapview.hideTooltip();
    ns.mapview.paint();
    dom.byId("empty-note").hidden = false;
    showLists();
  }

  // folder: a scan folder, or a mirror of one during a find.
  function zoomTo(folder) {
    if (folder && folder.source) folder = folder.source;
    if (!folder || !folder.isFolder || folder === state.current) return;
    // The keyboard's highlight stays on the folder left when it is in view
    // (after going up); otherwise it goes to the largest item.
    state.highlight = state.current;
    state.current = folder;
    render();
  }

  function zoomUp() {
    if (state.current && state.current.parent) zoomTo(state.current.parent);
  }

  // Filters the tree by the find box's text (state.findText); no find when
  // the text holds no pattern.
  function applyFind() {
    var matcher = ns.find.compile(state.findText);
    var started = performance.now();
    var index = matcher && findIndex();
    // The arrays of the find replaced go to the next one.
    var spare = state.find ? state.find.result.giveBack() : state.findSpare;
    state.find = index ? { matcher: matcher, result: ns.find.filter(index, matcher, spare) } : null;
    state.findSpare = state.find ? null : spare;
    state.findMs = performance.now() - started;
    showFindCount();
  }

  // The names to find in: the model's own store; null before a tree is shown.
  function findIndex() {
    var root = state.model && state.model.root;
    return root ? ns.find.index(root) : null;
  }

  function showFindCount() {
    var box = dom.byId("find-count");
    var result = state.find && state.find.result;
    if (!result) box.textContent = "";
    else if (!result.files) box.textContent = "No file matches.";
    else
      box.textContent =
        format.count(result.files, "file matches", "files match") +
        ", " +
        format.binary(result.bytes) +
        " (" +
        format.percent(result.bytes, state.model.root.size) +
        " of the scan)";
  }

  // Sets the find box's text and shows what it finds.
  function setFind(text) {
    var box = dom.byId("find");
    if (box.value !== text) box.value = text;
    if (text === state.findText) return;
    var before = ns.find.compile(state.findText);
    var after = ns.find.compile(text);
    state.findText = text;
    // Blanks typed between patterns change nothing.
    if (String(before && before.patterns) === String(after && after.patterns)) return;
    applyFind();
    state.listCache = new Map();
    if (state.current) render();
  }

  function render() {
    var find = state.find;
    state.shown =
      !state.current || !find
        ? state.current
        : find.result.mirrorOf(state.current) || ns.find.empty(state.current);
    var note = dom.byId("empty-note");
    note.hidden = !!state.model && !!state.model.root && !(find && !state.shown.fileCount);
    if (state.model && !state.model.root && state.phase === "ready")
      note.textContent = "This scan holds no files or folders.";
    else if (find) note.textContent = "No file below this folder matches.";
    header.showBreadcrumb(zoomTo);
    ns.mapview.hideTooltip();
    ns.mapview.paint();
    // The lists follow right after the picture, so a zoom paints first.
    var shown = state.shown;
    setTimeout(function () {
      if (state.shown === shown) showLists();
    }, 0);
  }

  function showLists() {
    ns.side.show(state.shown, { zoomTo: zoomTo, find: setFind });
  }

  function init() {
    ns.side.build(dom.byId("side"));
    var findBox = dom.byId("find");
    var findPending = false;
    // Typing runs one find for all the keys pressed while the last one ran.
    findBox.addEventListener("input", function () {
      if (findPending) return;
      findPending = true;
      setTimeout(function () {
        findPending = false;
        setFind(findBox.value);
      }, 0);
    });
    findBox.addEventListener("keydown", function (e) {
      if (e.key === "Escape") setFind("");
    });
    var input = dom.byId("file-input");
    input.addEventListener("change", function () {
      if (input.files && input.files[0]) ns.loading.loadFile(input.files[0]);
      input.value = ""; // choosing the same file again reads it again
    });
    if (typeof window.showOpenFilePicker === "function") {
      var followButton = dom.byId("follow-button");
      followButton.hidden = false;
      followButton.addEventListener("click", function () {
        window.showOpenFilePicker({ multiple: false }).then(
          function (handles) {
            ns.loading.follow(handles[0]);
          },
          function () {}
        );
      });
    }
    document.addEventListener("dragover", function (e) {
      e.preventDefault();
      document.body.classList.add("dragging");
    });
    document.addEventListener("dragleave", function () {
      document.body.classList.remove("dragging");
    });
    document.addEventListener("drop", function (e) {
      e.preventDefault();
      document.body.classList.remove("dragging");
      var files = e.dataTransfer && e.dataTransfer.files;
      if (files && files[0]) ns.loading.loadFile(files[0]);
    });
    document.addEventListener("keydown", function (e) {
      var t = e.target;
      if (t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA")) return;
      if (e.key === "Backspace" || (e.altKey && e.key === "ArrowUp")) {
        e.preventDefault();
        zoomUp();
      }
    });
    ns.mapview.attach(zoomTo);
  }

  ns.page = {
    state: state,
    showModel: showModel,
    clear: clear,
    zoomTo: zoomTo,
    showLists: showLists,
    zoomUp: zoomUp,
    setFind: setFind,
    loadFile: ns.loading.loadFile,
    follow: ns.loading.follow
  };
  init();
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
