// The page as spacemap serves it: the start screen first (startscreen.js),
// or at once the scan that the address names (#scan=ID, #kept=ID); a scan
// that runs is shown as it grows, from the server's stream of its records,
// with its figures, its messages and a Stop button in the scan bar; after
// it, Rescan, the way back to the start screen, and the compare with the
// last kept scan of the same folder in one click. A scan of a whole drive
// shows the drive's free space and the used space the scan did not see
// beside the picture. Opened from disk, the page shows none of this.
(function (ns) {
  "use strict";

  var format = ns.format;
  var state = ns.state;
  var dom = ns.dom;
  var el = dom.el;
  var visible = format.visible;

  var MESSAGES_SHOWN = 20;

  function setHash(hash) {
    history.replaceState(null, "", hash ? "#" + hash : location.pathname + location.search);
  }

  // ---- what the page shows of the server's scans ----

  // The scan the page shows, when the page's session is still its own.
  function shownScan() {
    var scan = state.scan;
    return scan && scan.session === state.session ? scan : null;
  }

  function historyEntry(id) {
    var history = (state.served && state.served.history) || [];
    for (var i = 0; i < history.length; i++) if (history[i].id === id) return history[i];
    return null;
  }

  // The newest kept scan of the same folder before this one.
  function earlierKept(scan) {
    var history = (state.served && state.served.history) || [];
    var root = scan.kept ? scan.kept.root : scan.status && scan.status.root;
    var own = scan.kept ? scan.kept.id : scan.status && scan.status.historyId;
    var before = scan.kept ? scan.kept.ended : scan.status && scan.status.started;
    for (var i = 0; i < history.length; i++) {
      var h = history[i];
      if (h.unreadable !== undefined || h.root !== root || h.id === own) continue;
      if (before && h.ended > before) continue;
      return h;
    }
    return null;
  }

  function keptSource(entry) {
    return ns.server.streamSource(
      "the scan of " + format.date(entry.ended),
      "/api/history/records",
      {
        id: entry.id
      }
    );
  }

  function statusLine(scan) {
    var s = scan.status;
    var stats = state.reader ? state.reader.stats : null;
    if (scan.kept)
      return (
        "A kept scan of " + visible(scan.kept.root) + ", made " + format.date(scan.kept.ended) + "."
      );
    if (!s) return "Starting the scan…";
    // The server's figures, or the page's own when it has read further.
    var records = Math.max(s.records, stats ? stats.records + stats.unreadable : 0);
    var bytes = Math.max(s.bytes, stats ? stats.bytes : 0);
    var elapsed = s.running ? s.elapsedMs + (performance.now() - scan.statusAt) : s.elapsedMs;
    var figures =
      format.count(records, "record", "records") +
      ", " +
      format.binary(bytes) +
      ", " +
      format.duration(elapsed);
    if (s.running) {
      var progress =
        stats && stats.lastProgress !== null
          ? ", listing progress " + stats.lastProgress.toFixed(1) + " %"
          : "";
      return "Scanning " + visible(s.root) + ": " + figures + progress + ".";
    }
    var how = s.stopped
      ? "Stopped"
      : s.exitStatus === 0
        ? "Scanned"
        : "The scan ended with status " + s.exitStatus;
    var kept =
      s.kept === true
        ? " Kept in the history."
        : s.keepError
          ? " Not kept in the history: " + visible(s.keepError)
          : "";
    return how + " " + visible(s.root) + ": " + figures + "." + kept;
  }

  function showMessages(scan) {
    var box = dom.byId("scan-messages");
    box.textContent = "";
    var messages = (scan && scan.status && scan.status.messages) || [];
    box.hidden = !messages.length;
    if (!messages.length) return;
    box.appendChild(
      el(
        "div",
        "messages-title",
        format.count(messages.length, "message", "messages") + " from vorlith:"
      )
    );
    var list = el("ul");
    messages.slice(0, MESSAGES_SHOWN).forEach(function (m) {
      list.appendChild(el("li", "", visible(m)));
    });
    if (messages.length > MESSAGES_SHOWN)
      list.appendChild(
        el("li", "more", "and " + format.count(messages.length - MESSAGES_SHOWN, "more", "more"))
      );
    box.appendChild(list);
  }

  // The drive's free space and the used space the scan did not see, as
  // blocks beside the picture, in proportion to the drive's size.
  function showVolume(scan) {
    var strip = dom.byId("volume-strip");
    var volume = scan && scan.status && scan.status.volume;
    var root = state.model && state.model.root;
    strip.textContent = "";
    strip.hidden = !volume || !root;
    if (strip.hidden) return;
    var total = ns.server.sizeOf(volume.total).size;
    var free = ns.server.sizeOf(volume.free).size;
    var seen = root.size;
    var unseen = Math.max(0, total - free - seen);
    [
      ["volume-seen", "In the picture", seen],
      ["volume-unseen", "Used, not seen by the scan", unseen],
      ["volume-free", "Free", free]
    ].forEach(function (b) {
      var block = el("div", "volume-block " + b[0]);
      block.style.flexGrow = String(total > 0 ? Math.max(b[2] / total, 0.0001) : 1);
      block.appendChild(el("b", "", b[1]));
      block.appendChild(el("span", "", format.binary(b[2])));
      block.title = b[1] + ": " + format.bytes(b[2]) + " of the drive's " + format.bytes(total);
      strip.appendChild(block);
    });
  }

  // Brings the scan bar up to date (after every showing of the model, and
  // whenever the server says the scan changed).
  function show() {
    var scan = shownScan();
    var bar = dom.byId("scan-bar");
    bar.hidden = !state.served || ns.startScreen.isShown();
    if (bar.hidden) return;
    dom.byId("scan-state").textContent = scan ? statusLine(scan) : "";
    var running = !!(scan && scan.status && scan.status.running);
    dom.byId("scan-stop").hidden = !running;
    var ended = !!(scan && ((scan.status && !scan.status.running) || scan.kept));
    dom.byId("scan-rescan").hidden = !ended;
    var offer = dom.byId("scan-compare");
    var earlier = ended && state.model && state.model.root ? earlierKept(scan) : null;
    var comparing = !!(state.compare && state.compare.model === state.model);
    offer.hidden = !earlier || comparing;
    if (earlier) {
      offer.textContent = "Compare with the scan of " + format.date(earlier.ended);
      offer.dataset.id = earlier.id;
    }
    showMessages(scan);
    showVolume(scan);
    tick();
  }

  // ---- starting, watching and opening ----

  // Watches scan `id` of this server: its records from the first byte, the
  // picture growing as they come, until the scan ends; a scan that has ended
  // already is read whole and then shown, as a file is. `known`: its status,
  // when the page has it already (the answer that started the scan), so that
  // the records are asked for at once.
  function watch(id, known) {
    ns.startScreen.hide();
    setHash("scan=" + id);
    var scan = { id: id, status: null, statusAt: 0, kept: null, session: null };
    var status = known ? Promise.resolve(known) : ns.server.api("/api/scan/status", { id: id });
    return status.then(
      function (status) {
        setStatus(scan, status);
        var source = ns.server.streamSource(status.root, "/api/scan/records", { id: id });
        if (status.running)
          scan.session = ns.loading.loadStream(source, {
            live: function () {
              return !!(scan.status && scan.status.running);
            },
            progress: show,
            ended: function () {
              refreshStatus(scan);
            },
            failed: show
          });
        else {
          source.size = ns.server.sizeOf(status.bytes).size;
          ns.loading.loadSource(source).then(function () {
            refreshStatus(scan);
          });
          scan.session = state.session;
        }
        state.scan = scan;
        show();
      },
      function (err) {
        ns.startScreen.show();
        ns.startScreen.setError("Could not open that scan: " + err.message);
      }
    );
  }

  // A status from the server, and when it came: the elapsed time goes on
  // from it while the scan runs.
  function setStatus(scan, status) {
    scan.status = status;
    scan.statusAt = performance.now();
  }

  // While a scan shown runs, its figures are written again every second.
  var ticking = null;
  function tick() {
    var scan = shownScan();
    var running = !!(scan && scan.status && scan.status.running);
    if (running && !ticking)
      ticking = setInterval(function () {
        var now = shownScan();
        if (now && now.status && now.status.running)
          dom.byId("scan-state").textContent = statusLine(now);
        else {
          clearInterval(ticking);
          ticking = null;
        }
      }, 1000);
  }

  function refreshStatus(scan) {
    return ns.server.api("/api/scan/status", { id: scan.id }).then(function (status) {
      setStatus(scan, status);
      show();
    }, show);
  }

  // Starts a scan ({path} or {rescan: id}) and watches it; the server
  // answers with the new scan's status.
  function start(body) {
    return ns.server.api("/api/scan", body).then(function (status) {
      return watch(status.id, status);
    });
  }

  // Opens a kept scan; with `older` given, compares it with that one.
  function openKept(entry, older) {
    ns.startScreen.hide();
    setHash("kept=" + entry.id);
    var source = keptSource(entry);
    source.name = visible(entry.root) + " (" + source.name + ")";
    var loaded = ns.loading.loadSource(source);
    var scan = { id: null, status: null, statusAt: 0, kept: entry, session: state.session };
    state.scan = scan;
    show();
    return loaded.then(function () {
      if (older && state.session === scan.session && state.phase === "ready")
        return ns.compareView.compareWith(keptSource(older)).then(show);
    });
  }

  function stop() {
    var scan = shownScan();
    if (!scan || !scan.id) return;
    dom.byId("scan-stop").disabled = true;
    ns.server
      .api("/api/scan/stop", { id: scan.id })
      .then(function (status) {
        setStatus(scan, status);
        show();
      })
      .catch(function (err) {
        ns.header.setStatus("Could not stop the scan: " + err.message);
      })
      .then(function () {
        dom.byId("scan-stop").disabled = false;
      });
  }

  function rescan() {
    var scan = shownScan();
    if (!scan) return;
    var body = scan.kept ? { path: scan.kept.root } : { rescan: scan.id };
    start(body).catch(function (err) {
      ns.header.setStatus("Could not start the scan: " + err.message);
    });
  }

  function compareEarlier() {
    var entry = historyEntry(dom.byId("scan-compare").dataset.id);
    if (entry) ns.compareView.compareWith(keptSource(entry)).then(show);
  }

  function backToStart() {
    setHash("");
    ns.server.api("/api/state", {}).then(
      function (served) {
        state.served = served;
        ns.startScreen.show();
      },
      function () {
        ns.startScreen.show();
      }
    );
  }

  // ---- the server's events ----

  var runningNow = new Map(); // scan id -> running, as the events last said

  function onEvent(event) {
    if (event.type === "scan") {
      var scan = state.scan;
      if (scan && scan.id === event.id) {
        setStatus(scan, event);
        show();
      }
      // The start screen lists the scans that run: asked again when one
      // starts or ends.
      if (event.running !== runningNow.get(event.id)) {
        runningNow.set(event.id, event.running);
        if (ns.startScreen.isShown()) refreshServed();
      }
    } else if (event.type === "history") refreshServed();
  }

  // The server's state asked again; news that comes while one answer is
  // awaited (a page that connects hears of every scan at once) asks once
  // more after it, not once per piece of news.
  var refreshing = false;
  var refreshAgain = false;
  function refreshServed() {
    if (refreshing) {
      refreshAgain = true;
      return;
    }
    refreshing = true;
    ns.server
      .api("/api/state", {})
      .then(
        function (served) {
          state.served = served;
          if (ns.startScreen.isShown()) ns.startScreen.render();
          show();
        },
        function () {}
      )
      .then(function () {
        refreshing = false;
        if (refreshAgain) {
          refreshAgain = false;
          refreshServed();
        }
      });
  }

  // A page kept for the browser's back button would keep the stream it
  // reads open, holding one of the few connections the browser opens to
  // the server: the read is given up when the page is hidden, and the page
  // loaded again (the scan read from its start) if it comes back.
  var readGivenUp = false;
  function onPageHide() {
    var reading = state.phase === "reading" ? state.session : null;
    [reading, state.comparing].forEach(function (session) {
      if (!session) return;
      readGivenUp = true;
      session.stop.abort();
    });
  }
  function onPageShow(event) {
    if (event.persisted && readGivenUp) location.reload();
  }

  function route() {
    var m = /^#(scan|kept)=(.+)$/.exec(location.hash);
    if (m && m[1] === "scan") return watch(decodeURIComponent(m[2]));
    if (m && m[1] === "kept") {
      var entry = historyEntry(decodeURIComponent(m[2]));
      if (entry) return openKept(entry, null);
    }
    ns.startScreen.show();
  }

  function init() {
    dom.byId("scan-stop").addEventListener("click", stop);
    dom.byId("scan-rescan").addEventListener("click", rescan);
    dom.byId("scan-compare").addEventListener("click", compareEarlier);
    dom.byId("scan-home").addEventListener("click", backToStart);
    ns.server.detect().then(function (served) {
      if (!served) return;
      state.served = served;
      document.body.classList.add("served");
      addEventListener("pagehide", onPageHide);
      addEventListener("pageshow", onPageShow);
      ns.server.listen(onEvent);
      route();
    });
  }

  ns.served = {
    show: show,
    watch: watch,
    start: start,
    openKept: openKept,
    earlierKept: earlierKept
  };
  init();
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
