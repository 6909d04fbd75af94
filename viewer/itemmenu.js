// The menu of a file or folder of the scan: "Show in Explorer" (a Windows
// path) or "Show in file manager", which asks spacemap to show it (only on a
// page that spacemap serves), and "Copy path". It opens with a right-click
// on the picture or on a row of the lists, and from the keyboard with the
// context-menu key or Shift+F10 on the picture's highlight or on a row.
// The path is the one the scan holds, joined as the programs join paths.
(function (ns) {
  "use strict";

  var state = ns.state;
  var dom = ns.dom;
  var el = dom.el;
  var visible = ns.format.visible;

  var opener = null; // the element that had the focus when the menu opened

  function showLabel(path) {
    return ns.compare.isWindowsPath(path) ? "Show in Explorer" : "Show in file manager";
  }

  function copyText(text) {
    if (navigator.clipboard && typeof navigator.clipboard.writeText === "function")
      return navigator.clipboard.writeText(text).catch(function () {
        return copyBySelection(text);
      });
    return Promise.resolve().then(function () {
      return copyBySelection(text);
    });
  }

  // Where the clipboard interface is missing or refused: a text box of the
  // page, selected and copied.
  function copyBySelection(text) {
    var box = el("textarea", "copy-box");
    box.value = text;
    box.setAttribute("readonly", "");
    document.body.appendChild(box);
    box.select();
    var done = false;
    try {
      done = document.execCommand("copy");
    } finally {
      box.remove();
    }
    if (!done) throw new Error("the browser did not allow copying");
  }

  function copyPath(path) {
    return copyText(path).then(
      function () {
        ns.header.setStatus("Copied the path " + visible(path) + ".");
      },
      function (err) {
        ns.header.setStatus("Could not copy the path: " + err.message);
      }
    );
  }

  function showInFileManager(path) {
    return ns.server.api("/api/show", { path: path }).then(
      function () {
        ns.header.setStatus("Asked the file manager to show " + visible(path) + ".");
      },
      function (err) {
        ns.header.setStatus("Could not show " + visible(path) + ": " + err.message);
      }
    );
  }

  function close() {
    var menu = dom.byId("item-menu");
    if (menu.hidden) return;
    menu.hidden = true;
    menu.textContent = "";
    if (opener && document.contains(opener)) opener.focus();
    opener = null;
  }

  // Opens the menu for `path` at (x, y) in the window; byKeys puts the
  // focus on its first entry.
  function open(path, x, y, byKeys) {
    close();
    var menu = dom.byId("item-menu");
    opener = document.activeElement;
    menu.appendChild(el("div", "item-menu-path", visible(path)));
    var entries = [];
    if (state.served) entries.push([showLabel(path), "item-show", showInFileManager]);
    entries.push(["Copy path", "item-copy", copyPath]);
    entries.forEach(function (entry) {
      var b = el("button", "", entry[0]);
      b.type = "button";
      b.id = entry[1];
      b.setAttribute("role", "menuitem");
      b.addEventListener("click", function () {
        close();
        entry[2](path);
      });
      menu.appendChild(b);
    });
    menu.hidden = false;
    var rect = menu.getBoundingClientRect();
    menu.style.left = Math.max(4, Math.min(x, window.innerWidth - rect.width - 4)) + "px";
    menu.style.top = Math.max(4, Math.min(y, window.innerHeight - rect.height - 4)) + "px";
    if (byKeys) menu.querySelector("button").focus();
  }

  function isMenuKey(e) {
    return e.key === "ContextMenu" || (e.shiftKey && e.key === "F10");
  }

  function attach() {
    var canvas = dom.byId("map");
    canvas.addEventListener("contextmenu", function (e) {
      var box = canvas.getBoundingClientRect();
      var hit = ns.treemap.hitTest(state.hits, e.clientX - box.left, e.clientY - box.top);
      if (!hit || hit.node.lump) return;
      e.preventDefault();
      ns.mapview.hideTooltip();
      open(hit.node.path, e.clientX, e.clientY, false);
    });
    canvas.addEventListener("keydown", function (e) {
      if (!isMenuKey(e)) return;
      var node = state.highlight;
      if (!node || node.lump) return;
      e.preventDefault();
      var box = canvas.getBoundingClientRect();
      var at = -1;
      for (var i = 0; i < state.hits.top.length; i++)
        if (state.hits.nodes[state.hits.top[i]] === node) at = state.hits.top[i];
      var hit = at >= 0 ? ns.treemap.hitAt(state.hits, at) : { x: 0, y: 0, w: 0, h: 0 };
      open(
        node.path,
        box.left + hit.x + Math.min(hit.w / 2, 40),
        box.top + hit.y + Math.min(hit.h / 2, 20),
        true
      );
    });
    // Rows of the lists carry their item's path.
    var side = dom.byId("side");
    function rowOf(target) {
      var tr = target && target.closest ? target.closest("tr") : null;
      return tr && tr.dataset.path !== undefined ? tr : null;
    }
    side.addEventListener("contextmenu", function (e) {
      var tr = rowOf(e.target);
      if (!tr) return;
      e.preventDefault();
      open(tr.dataset.path, e.clientX, e.clientY, false);
    });
    side.addEventListener("keydown", function (e) {
      var tr = rowOf(e.target);
      if (!tr || !isMenuKey(e)) return;
      e.preventDefault();
      var r = tr.getBoundingClientRect();
      open(tr.dataset.path, r.left + 20, r.bottom, true);
    });
    var menu = dom.byId("item-menu");
    menu.addEventListener("keydown", function (e) {
      var items = Array.prototype.slice.call(menu.querySelectorAll("button"));
      var at = items.indexOf(document.activeElement);
      if (e.key === "Escape") {
        e.preventDefault();
        close();
      } else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        var next = (at + (e.key === "ArrowDown" ? 1 : items.length - 1)) % items.length;
        items[next].focus();
      } else if (e.key === "Tab") close();
    });
    document.addEventListener("mousedown", function (e) {
      if (!menu.contains(e.target)) close();
    });
    window.addEventListener("blur", close);
    window.addEventListener("resize", close);
  }

  ns.itemMenu = { open: open, close: close, copyPath: copyPath, showLabel: showLabel };
  attach();
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
