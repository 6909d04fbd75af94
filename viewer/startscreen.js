// The start screen of a page served by spacemap: the drives or mounted file
// systems with their label, file system, used, free and total space and a
// bar; the user's home folder; a box for any path; the scans running now;
// and the recent scans of the history, each of which opens, and any two of
// one root compared. One click starts a scan (scanrun.js runs it).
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
    var ticked = [];
    var compareButton = button("Compare the two ticked", "", function () {
      var a = ticked[0].entry;
      var b = ticked[1].entry;
      var newer = a.ended > b.ended ? a : b;
      var older = newer === a ? b : a;
      ns.served.openKept(newer, older);
    });
    compareButton.id = "start-compare";
    compareButton.disabled = true;
    function update() {
      compareButton.disabled = !(
        ticked.length === 2 && ticked[0].entry.root === ticked[1].entry.root
      );
      compareButton.title =
        ticked.length === 2 && compareButton.disabled
          ? "The two scans are of different folders"
          : "Tick two scans of the same folder";
    }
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
      tick.title = "Tick two scans of one folder to compare them";
      tick.setAttribute("aria-label", "Compare the scan of " + format.date(entry.ended));
      var item = { entry: entry, tick: tick };
      tick.addEventListener("change", function () {
        if (tick.checked) {
          ticked.push(item);
          if (ticked.length > 2) ticked.shift().tick.checked = false;
        } else ticked.splice(ticked.indexOf(item), 1);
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

  function runningList(scans) {
    var running = scans.filter(function (s) {
      return s.running;
    });
    if (!running.length) return null;
    var box = el("div", "start-running");
    running.forEach(function (s) {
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
    return box;
  }

  // Draws the start screen from the server's state.
  function render() {
    var served = state.served;
    var box = dom.byId("start-body");
    box.textContent = "";
    if (!served) return;
    var running = runningList(served.scans || []);
    if (running) box.appendChild(running);

    box.appendChild(el("h2", "", "Drives"));
    var volumes = el("div", "volumes");
    volumes.id = "start-volumes";
    (served.volumes || []).forEach(function (v) {
      volumes.appendChild(volumeCard(v));
    });
    if (!served.volumes || !served.volumes.length)
      volumes.appendChild(el("p", "more", "No drives are listed."));
    box.appendChild(volumes);

    box.appendChild(el("h2", "", "A folder"));
    var folders = el("div", "start-folders");
    if (served.home) {
      var home = button("Your home folder: " + visible(served.home), "home", function () {
        start({ path: served.home });
      });
      home.id = "start-home";
      folders.appendChild(home);
    }
    var form = el("form", "start-path");
    var label = el("label", "", "Any folder");
    label.htmlFor = "start-path";
    var input = el("input");
    input.id = "start-path";
    input.type = "text";
    input.spellcheck = false;
    input.autocomplete = "off";
    input.placeholder = served.separator === "\\" ? "D:\\Projects" : "/srv/data";
    var go = el("button", "", "Scan");
    go.type = "submit";
    form.appendChild(label);
    form.appendChild(input);
    form.appendChild(go);
    form.addEventListener("submit", function (e) {
      e.preventDefault();
      if (input.value.trim()) start({ path: input.value.trim() });
    });
    folders.appendChild(form);
    box.appendChild(folders);

    box.appendChild(el("h2", "", "Recent scans"));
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
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
