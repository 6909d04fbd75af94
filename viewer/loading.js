// Loading: every tree the page shows comes from a session begun here. A
// session holds the model being built and the reader that feeds it; opening
// a file or following a growing one begins a new session, which replaces the
// one before on the page: the earlier one stops reading, and nothing it still
// has in flight touches the page afterwards (every callback asks isCurrent).
// A load ends in one of two ways: finished, or failed through fail().
(function (ns) {
  "use strict";

  var format = ns.format;
  var state = ns.state;
  var header = ns.header;

  var FOLLOW_INTERVAL_MS = 1000;
  var PROGRESS_EVERY_MS = 50; // the progress bar is moved at most this often

  // Makes the session for a file of this name the page's own and clears
  // what the previous one showed.
  function begin(name) {
    stopFollowing();
    if (state.session) state.session.stop.abort();
    ns.dom.byId("progress").hidden = true;
    var model = ns.model.createModel();
    // stop: aborted when a later session replaces this one, which cancels
    // the reads still running for it.
    var session = {
      name: name,
      model: model,
      reader: ns.ncdu.createAnyReader(model.add),
      stop: new AbortController()
    };
    state.session = session;
    state.model = session.model;
    state.reader = session.reader;
    state.current = null;
    state.hits = { nodes: [], rects: [], top: [] };
    state.fileName = name;
    state.listCache = new Map();
    state.loadStarted = performance.now();
    state.loadMs = null;
    header.setFileName(name);
    return session;
  }

  function isCurrent(session) {
    return state.session === session;
  }

  // The one way a load fails: the page says why and the load ends; the part
  // already read stays shown as it was. A failure of a replaced load is
  // dropped.
  function fail(session, what, err) {
    if (!isCurrent(session)) return;
    stopFollowing();
    ns.dom.byId("progress").hidden = true;
    state.phase = "failed";
    header.setStatus(what + ": " + err);
  }

  function loadFile(file) {
    var session = begin(file.name);
    state.phase = "reading";
    var bar = ns.dom.byId("progress");
    bar.hidden = false;
    bar.max = file.size || 1;
    bar.value = 0;
    header.setStatus("Reading " + format.binary(file.size) + "…");
    var lastShown = 0;
    function showProgress(done) {
      var now = performance.now();
      if (!isCurrent(session) || now - lastShown <= PROGRESS_EVERY_MS) return;
      lastShown = now;
      bar.value = done;
      header.setStatus("Reading… " + format.percent(done, file.size));
    }
    return ns.reading
      .readBlob(file, session.reader, showProgress, session.stop.signal)
      .then(function () {
        if (!isCurrent(session)) return;
        session.reader.finish(true);
        bar.hidden = true;
        state.phase = "ready";
        var read = performance.now();
        ns.page.showModel();
        state.loadMs = performance.now() - state.loadStarted;
        state.timings = {
          readMs: read - state.loadStarted,
          showMs: performance.now() - read,
          refreshMs: state.refreshMs,
          paintMs: state.lastPaintMs
        };
        header.setStatus("Read " + format.binary(file.size) + ".");
      })
      .catch(function (err) {
        fail(session, "Could not read the file", err);
      });
  }

  // Follows a file that vorlith is still writing: every second the new
  // bytes are read and the picture is brought up to date, until the two
  // completion records have arrived. When bringing the picture up to date
  // takes long (a large tree), the page waits longer between reads, so that
  // it stays usable.
  function follow(handle) {
    var session = begin(handle.name);
    var reader = session.reader;
    var offset = 0;
    state.phase = "reading";
    state.following = { handle: handle, timer: null };
    var following = state.following;
    function again(delay) {
      if (state.following === following) following.timer = setTimeout(tick, delay);
    }
    function tick() {
      if (!isCurrent(session)) return;
      var started = performance.now();
      handle
        .getFile()
        .then(function (file) {
          if (file.size < offset) {
            // The file was written anew: start over.
            follow(handle);
            return false;
          }
          if (file.size === offset) return false;
          var from = offset;
          offset = file.size;
          return ns.reading
            .readBlob(file.slice(from), reader, null, session.stop.signal)
            .then(function (read) {
              if (read === null) return false;
              reader.finish(false);
              return true;
            });
        })
        .then(function (grew) {
          if (!isCurrent(session)) return;
          if (!grew) {
            again(FOLLOW_INTERVAL_MS);
            return;
          }
          var stats = reader.stats;
          var done = stats.completeAtEnd >= 2;
          if (done) {
            reader.finish(true);
            stopFollowing();
            state.phase = "ready";
            header.setStatus("The scan is complete.");
          } else {
            header.setStatus(
              "Following: " +
                format.binary(offset) +
                " read, " +
                format.count(stats.records, "record", "records") +
                (stats.lastProgress !== null
                  ? ", listing progress " + stats.lastProgress.toFixed(1) + " %"
                  : "") +
                "; the scan is still running"
            );
          }
          ns.page.showModel();
          if (!done) again(Math.max(FOLLOW_INTERVAL_MS, 2 * (performance.now() - started)));
        })
        .catch(function (err) {
          fail(session, "Stopped following", err);
        });
    }
    tick();
  }

  function stopFollowing() {
    if (state.following) {
      clearTimeout(state.following.timer);
      state.following = null;
    }
  }

  ns.loading = { loadFile: loadFile, follow: follow };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
