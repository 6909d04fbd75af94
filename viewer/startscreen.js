// The start screen of a page served by spacemap: the drives or mounted file
// systems with their label, file system, used, free and total space and a
// bar; the user's home folder; a box for any path; the scans running now;
// and the recent scans of the history, each of which opens, and any two of
// one root compared. One click starts a scan (served.js runs it).
(function (ns) {
  "use strict";

  var format = ns.format;
  var state = ns.state;
  var dom = ns.dom;
  var el = dom.el;
  var visible = format.visible;

  function sizeText(value) {
    var s = ns.server.sizeOf(value);
    return format.binary(s.size);
  }

  function button(text, className, onClick) {
    var b = el("button", className || "", text);
    b.type = "button";
    b.addEventListener("click", onClick);
    return b;
  }

  function setError(text) {
    var box = dom.byId("start-error");
    box.textContent = text || "";
    box.hidden = !text;
  }

  function start(body) {
    setError("");
    return ns.served.start(body).catch(function (err) {
      setError("Could not start the scan: " + err.message);
    });
  }

  function volumeCard(volume) {
    var total = ns.server.sizeOf(volume.total).size;
    var free = ns.server.sizeOf(volume.free).size;
    var used = Math.max(0, total - free);
    var card = el("button", "volume");
    card.type = "button";
    card.dataset.root = volume.root;
    card.title = "Scan " + visible(volume.root);
    var name = el("div", "volume-name");
    name.appendChild(el("b", "", visible(volume.root)));
    if (volume.label) name.appendChild(document.createTextNode(" " + visible(volume.label)));
    card.appendChild(name);
    var kind = [volume.fileSystem, volume.kind !== "fixed" ? volume.kind : ""]
      .filter(Boolean)
      .join(", ");
    card.appendChild(el("div", "volume-kind", visible(kind)));
    var bar = el("div", "bar volume-bar");
    var fill = el("div");
    fill.style.width = (total > 0 ? (100 * used) / total : 0).toFixed(1) + "%";
    bar.appendChild(fill);
    card.appendChild(bar);
    card.appendChild(
      el(
        "div",
        "volume-sizes",
        format.binary(used) +
          " used · " +
          format.binary(free) +
          " free · " +
          format.binary(total) +
          " in all"
      )
    );
    card.addEventListener("click", function () {
      start({ path: volume.root });
    });
    return card;
  }

  // Scans of the history ticked to be compared, by id: kept while the list
  // is drawn again.
  var ticked = [];

  function entryOf(id) {
    var history = (state.served && state.served.history) || [];
    for (var i = 0; i < history.length; i++) if (history[i].id === id) return history[i];
    return null;
  }

  // The history's rows: open one, or tick two of one root and compare them.
  function historyTable(history) {
    var table = el("table", "list");
    table.id = "start-history";
    dom.headerRow(table, [
      ["", "28px"],
      ["Folder"],
      ["Scanned", "128px"],
      ["Size", "76px", true],
      ["Files", "76px", true],
      ["", "96px"]
    ]);
    ticked = ticked.filter(entryOf);
    var compareButton = button("Compare the two ticked", "", function () {
      // The history lists the newest first (two scans may end within the
      // same second, which their times cannot tell apart).
      var a = entryOf(ticked[0]);
      var b = entryOf(ticked[1]);
      var list = state.served.history;
      var newer = list.indexOf(a) < list.indexOf(b) ? a : b;
      var older = newer === a ? b : a;
      ns.served.openKept(newer, older);
    });
    compareButton.id = "start-compare";
    function update() {
      var two = ticked.length === 2;
      compareButton.disabled = !(two && entryOf(ticked[0]).root === entryOf(ticked[1]).root);
      compareButton.title =
        two && compareButton.disabled
          ? "The two scans are of different folders"
          : "Tick two scans of the same folder";
    }
    var ticks = new Map();
    history.forEach(function (entry) {
      var tr = el("tr");
      tr.dataset.id = entry.id;
      if (entry.unreadable !== undefined) {
        tr.className = "unreadable";
        tr.appendChild(el("td"));
        var why = el("td", "path", "A kept scan that cannot be read: " + visible(entry.unreadable));
        why.colSpan = 5;
        tr.appendChild(why);
        table.appendChild(tr);
        return;
      }
      var tick = el("input");
      tick.type = "checkbox";
      tick.checked = ticked.indexOf(entry.id) >= 0;
      tick.title = "Tick two scans of one folder to compare them";
      tick.setAttribute("aria-label", "Compare the scan of " + format.date(entry.ended));
      ticks.set(entry.id, tick);
      tick.addEventListener("change", function () {
        if (tick.checked) {
          ticked.push(entry.id);
          if (ticked.length > 2) ticks.get(ticked.shift()).checked = false;
        } else ticked.splice(ticked.indexOf(entry.id), 1);
        update();
      });
      var cell = el("td");
      cell.appendChild(tick);
      tr.appendChild(cell);
      tr.appendChild(el("td", "path", visible(entry.root)));
      var when = el("td", "", format.date(entry.ended));
      when.title = "From " + entry.started + " to " + entry.ended + " (UTC)";
      tr.appendChild(when);
      var total = ns.server.sizeOf(entry.total);
      var size = el("td", "num", format.binary(total.size));
      size.title = format.bytes(total.size, total.exact);
      tr.appendChild(size);
      tr.appendChild(el("td", "num", format.grouped(String(entry.files))));
      var actions = el("td");
      actions.appendChild(
        button("Open", "open", function () {
          ns.served.openKept(entry, null);
        })
      );
      tr.appendChild(actions);
      table.appendChild(tr);
    });
    update();
    return { table: table, compareButton: compareButton };
  }

  function fillRunning(box, scans) {
    scans
      .filter(function (s) {
        return s.running;
      })
      .forEach(function (s) {
        var line = el("div");
        line.appendChild(document.createTextNode("Running now: "));
        line.appendChild(el("b", "", visible(s.root)));
        line.appendChild(document.createTextNode(" "));
        line.appendChild(
          button("Watch", "", function () {
            ns.served.watch(s.id);
          })
        );
        box.appendChild(line);
      });
    box.hidden = !box.childNodes.length;
  }

  function fillVolumes(box, volumes) {
    volumes.forEach(function (v) {
      box.appendChild(volumeCard(v));
    });
    if (!volumes.length) box.appendChild(el("p", "more", "No drives are listed."));
  }

  function fillRecent(box, served) {
    var history = served.history || [];
    if (!history.length) {
      box.appendChild(
        el(
          "p",
          "more",
          served.historyEnabled === false
            ? "spacemap keeps no history (started with --no-history)."
            : "No scans kept yet: every completed scan is kept here, the last " +
                served.keep +
                " of each folder."
        )
      );
      return;
    }
    var made = historyTable(history);
    box.appendChild(made.table);
    box.appendChild(made.compareButton);
  }

  // What each part was last drawn from: a part is drawn again only when its
  // data changed, so that a redraw never takes a click or a tick away.
  var drawn = {};

  function part(id, data, fill) {
    var text = JSON.stringify(data);
    if (drawn[id] === text) return;
    drawn[id] = text;
    var box = dom.byId(id);
    box.textContent = "";
    fill(box);
  }

  // Brings the start screen up to date with the server's state.
  function render() {
    var served = state.served;
    if (!served) return;
    var scans = (served.scans || []).filter(function (s) {
      return s.running;
    });
    part("start-running", scans, function (box) {
      fillRunning(box, scans);
    });
    part("start-volumes", served.volumes || [], function (box) {
      fillVolumes(box, served.volumes || []);
    });
    part("start-recent", [served.history, served.keep, served.historyEnabled], function (box) {
      fillRecent(box, served);
    });
    var home = dom.byId("start-home");
    home.hidden = !served.home;
    if (served.home) home.textContent = "Your home folder: " + visible(served.home);
    dom.byId("start-path").placeholder = served.separator === "\\" ? "D:\\Projects" : "/srv/data";
  }

  function init() {
    dom.byId("start-home").addEventListener("click", function () {
      if (state.served && state.served.home) start({ path: state.served.home });
    });
    dom.byId("start-path-form").addEventListener("submit", function (e) {
      e.preventDefault();
      var path = dom.byId("start-path").value.trim();
      if (path) start({ path: path });
    });
  }

  function show() {
    render();
    setError("");
    ns.header.setStatus("");
    dom.byId("start").hidden = false;
    document.body.classList.add("starting");
    ns.served.show();
  }

  function hide() {
    dom.byId("start").hidden = true;
    document.body.classList.remove("starting");
    ns.served.show();
  }

  function isShown() {
    return !dom.byId("start").hidden;
  }

  ns.startScreen = { show: show, hide: hide, render: render, isShown: isShown, setError: setError };
  init();
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
