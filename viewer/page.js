// The page as a whole: what is shown after a load or a zoom, and the
// controls that start either (file button, drop, follow button, keys). The
// jobs live in the scripts before this one: state.js (the page state),
// palette.js (colours, marks, legend), header.js (status, banners, summary,
// breadcrumb), side.js (the side tables), mapview.js (the picture, hover,
// clicks) and loading.js (sessions that read scan files).
(function (ns) {
  "use strict";

  var state = ns.state;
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
    }
    var current = state.current;
    if (!current || !model.folders.has(current.path) || ns.model.ancestry(current)[0] !== model.root) current = model.root;
    state.current = current;
    header.showBanners();
    header.showSummary();
    ns.palette.showLegend(dom.byId("legend"), model.extensions);
    ns.compareView.show();
    render();
  }

  function zoomTo(folder) {
    if (!folder || !folder.isFolder || folder === state.current) return;
    state.current = folder;
    render();
  }

  function zoomUp() {
    if (state.current && state.current.parent) zoomTo(state.current.parent);
  }

  function render() {
    var note = dom.byId("empty-note");
    note.hidden = !!state.model && !!state.model.root;
    if (state.model && !state.model.root && state.phase === "ready") note.textContent = "This scan holds no files or folders.";
    header.showBreadcrumb(zoomTo);
    ns.mapview.paint();
    ns.mapview.hideTooltip();
    // The lists follow right after the picture, so a zoom paints first.
    var folder = state.current;
    setTimeout(function () {
      if (state.current === folder) ns.side.show(folder, zoomTo);
    }, 0);
  }

  function init() {
    ns.side.build(dom.byId("side"));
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
    zoomTo: zoomTo,
    zoomUp: zoomUp,
    loadFile: ns.loading.loadFile,
    follow: ns.loading.follow
  };
  init();
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
