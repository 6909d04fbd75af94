// Loading: every tree the page reads comes from a session begun here. A
// session holds the model being built and the reader that feeds it (the one
// sources.js chooses by the first bytes); a source gives it bytes: a file, a
// growing file, the stream of a scan that the server runs, or an earlier
// scan read for a compare. Every source goes the same way: its stream of
// chunks is pumped into the session's reader (sources.pump), the reader
// hands each record to the model's add.
//
// A session for the page's own tree (loadFile, loadStream, follow) replaces
// the one before: the earlier one stops reading, and nothing it still has in
// flight touches the page afterwards (every callback asks isCurrent). An
// earlier scan for a compare (readEarlier) gets a session of its own, which
// leaves the page's tree alone. A load ends in one of two ways: finished, or
// failed through fail().
(function (ns) {
  "use strict";

  var format = ns.format;
  var state = ns.state;
  var header = ns.header;

  var FOLLOW_INTERVAL_MS = 1000; // a growing source is shown again at most this often
  var PROGRESS_EVERY_MS = 50; // the progress bar is moved at most this often
  var FIRST_SHOW_MS = 100; // a growing source's picture: shown again after this, then twice as long, ...
  var IDLE_SLICE_MS = 8; // the names are decoded after a load in slices of at most about this

  // A session of its own for a source of this name: {name, model, reader,
  // stop}. stop: aborted when the session is given up, which cancels the
  // reads still running for it. options go to the model (model.js).
  function createSession(name, options) {
    var model = ns.model.createModel(options);
    var session = {
      name: name,
      model: model,
      reader: ns.sources.createReader(model.add, { worker: true }),
      stop: new AbortController()
    };
    session.stop.signal.addEventListener("abort", function () {
      session.reader.close();
    });
    return session;
  }

  // Makes a new session the page's own and clears what the previous one
  // showed.
  function begin(name, size) {
    stopFollowing();
    if (state.session) state.session.stop.abort();
    ns.dom.byId("progress").hidden = true;
    var session = createSession(name, { bytes: size });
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
    ns.page.clear();
    return session;
  }

  function isCurrent(session) {
    return state.session === session;
  }

  // The one way a load fails: the page says why and the load ends; what
  // was shown of this source so far (a growing one's picture) stays, and
  // nothing of an earlier one (begin cleared it). A failure of a replaced
  // load is dropped.
  function fail(session, what, err) {
    if (!isCurrent(session)) return;
    stopFollowing();
    ns.dom.byId("progress").hidden = true;
    state.phase = "failed";
    header.setStatus(what + ": " + err);
  }

  // A source: {name, size (bytes, or null when not known), open(signal)}:
  // open gives a ReadableStream of the bytes (or a promise of one). A
  // source that is a whole file also has it as `file`, which a worker can
  // read for itself (sources.pumpFile).
  function fileSource(file) {
    return {
      name: file.name,
      size: file.size,
      file: file,
      open: function () {
        return file.stream();
      }
    };
  }

  // Reads a source into a session: resolves with the bytes read, or null
  // when the session was given up. onChunk(bytesSoFar) after each chunk.
  function read(session, source, onChunk) {
    if (source.file)
      return ns.sources.pumpFile(source.file, session.reader, onChunk, session.stop.signal);
    return Promise.resolve()
      .then(function () {
        return source.open(session.stop.signal);
      })
      .then(function (stream) {
        return ns.sources.pump(stream, session.reader, onChunk, session.stop.signal);
      });
  }

  // A progress bar and status line for a read of `size` bytes (null: not
  // known); what(bytes) is the status text while it goes.
  function progressShower(session, size, what) {
    var bar = ns.dom.byId("progress");
    bar.hidden = size === null;
    bar.max = size || 1;
    bar.value = 0;
    var lastShown = 0;
    return function (done) {
      var now = performance.now();
      if (!isCurrent(session) || now - lastShown <= PROGRESS_EVERY_MS) return;
      lastShown = now;
      bar.value = done;
      header.setStatus(what(done));
    };
  }

  // The model read to its end is shown, with the figures the benchmark
  // reads, once every record has reached it. Resolves with whether it was
  // shown (not when the session was replaced meanwhile).
  function finishLoad(session, statusText) {
    session.reader.finish(true);
    return session.reader.settled().then(function () {
      if (!isCurrent(session)) return false;
      showLoaded(statusText);
      // The picture first: the room given back is not something to wait for.
      session.model.compact();
      decodeNamesWhileIdle(session);
      return true;
    });
  }

  // The names the load kept as bytes are decoded into the find's texts a
  // slice at a time, between the page's other tasks, so that the first
  // find need not wait for them.
  function decodeNamesWhileIdle(session) {
    function slice() {
      if (!isCurrent(session)) return;
      if (!session.model.names.decodeSome(performance.now() + IDLE_SLICE_MS)) setTimeout(slice, 0);
    }
    setTimeout(slice, 0);
  }

  function showLoaded(statusText) {
    ns.dom.byId("progress").hidden = true;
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
    header.setStatus(statusText);
  }

  function loadFile(file) {
    return loadSource(fileSource(file));
  }

  // Reads a source whole, then shows it.
  function loadSource(source) {
    var session = begin(source.name, source.size);
    state.phase = "reading";
    var size = typeof source.size === "number" ? source.size : null;
    header.setStatus(size !== null ? "Reading " + format.binary(size) + "…" : "Reading…");
    var show = progressShower(session, size, function (done) {
      return size !== null
        ? "Reading… " + format.percent(done, size)
        : "Reading… " + format.binary(done);
    });
    return read(session, source, show)
      .then(function (bytes) {
        if (!isCurrent(session) || bytes === null) return;
        return finishLoad(session, "Read " + format.binary(bytes) + ".");
      })
      .catch(function (err) {
        fail(session, "Could not read the file", err);
      });
  }

  // Reads a source that grows while it is read (the stream of a scan that
  // is still running), showing the picture as records arrive: the first
  // records at once, then ever less often up to once a second, and when
  // bringing the picture up to date takes long (a large tree), less often
  // still, so that the page stays usable. hooks.live(): whether the scan
  // that writes the source still runs, which paces the reading
  // (pacing.js); hooks.progress(stats, bytes) while it goes,
  // hooks.ended(bytes) at its end (after the picture is shown),
  // hooks.failed(err). Returns the session.
  function loadStream(source, hooks) {
    hooks = hooks || {};
    var lastShown = -Infinity;
    if (hooks.live)
      source = ns.pacing.pacedWhile(source, function () {
        return lastShown > -Infinity && hooks.live();
      });
    var session = begin(source.name);
    state.phase = "reading";
    var wait = FIRST_SHOW_MS;
    var interval = 0;
    function onChunk(bytes) {
      if (!isCurrent(session)) return;
      var now = performance.now();
      if (now - lastShown < Math.max(wait, interval)) return;
      session.reader.finish(false);
      if (!session.reader.stats.records) return;
      ns.page.showModel();
      lastShown = performance.now();
      interval = 2 * (lastShown - now);
      wait = Math.min(FOLLOW_INTERVAL_MS, 2 * wait);
      if (hooks.progress) hooks.progress(session.reader.stats, bytes);
    }
    read(session, source, onChunk)
      .then(function (bytes) {
        if (!isCurrent(session) || bytes === null) return;
        return finishLoad(session, "Read " + format.binary(bytes) + ".").then(function (shown) {
          if (shown && hooks.ended) hooks.ended(bytes);
        });
      })
      .catch(function (err) {
        fail(session, "Could not read the scan", err);
        if (isCurrent(session) && hooks.failed) hooks.failed(err);
      });
    return session;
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
          // Each new tail is read on from where the last one ended.
          return ns.sources
            .pump(file.slice(from).stream(), reader, null, session.stop.signal, { gzip: false })
            .then(function (read) {
              if (read === null) return false;
              reader.finish(false);
              return reader.settled().then(function () {
                return true;
              });
            });
        })
        .then(function (grew) {
          if (!isCurrent(session)) return;
          if (!grew) {
            again(FOLLOW_INTERVAL_MS);
            return;
          }
          var stats = reader.stats;
          if (stats.completeAtEnd >= 2) {
            reader.finish(true);
            stopFollowing();
            return reader.settled().then(function () {
              if (!isCurrent(session)) return;
              state.phase = "ready";
              header.setStatus("The scan is complete.");
              ns.page.showModel();
              decodeNamesWhileIdle(session);
            });
          }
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
          ns.page.showModel();
          again(Math.max(FOLLOW_INTERVAL_MS, 2 * (performance.now() - started)));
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

  // An earlier scan, read for a compare into a session of its own: resolves
  // with the session, its model refreshed, or null when it was given up
  // (session.stop, or a later readEarlier). onChunk(bytesSoFar) as it goes.
  function readEarlier(source, onChunk) {
    if (state.comparing) state.comparing.stop.abort();
    // Its names are only matched, never searched: no find text is kept.
    var session = createSession(source.name, { searchable: false, bytes: source.size });
    state.comparing = session;
    return read(session, source, onChunk)
      .then(function (bytes) {
        if (state.comparing !== session || bytes === null) return null;
        session.reader.finish(true);
        return session.reader.settled().then(function () {
          if (state.comparing !== session) return null;
          state.comparing = null;
          session.model.compact();
          session.model.refresh();
          return session;
        });
      })
      .catch(function (err) {
        if (state.comparing !== session) return null;
        state.comparing = null;
        throw err;
      });
  }

  ns.loading = {
    createSession: createSession,
    fileSource: fileSource,
    loadFile: loadFile,
    loadSource: loadSource,
    loadStream: loadStream,
    follow: follow,
    readEarlier: readEarlier,
    isCurrent: isCurrent
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
