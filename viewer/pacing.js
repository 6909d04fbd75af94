// Reading a source at a pace: while the scan that writes the source still
// runs, the page reads it in bursts with pauses between them. Reading and
// building the tree take two or three cores, which a scan of a tree in the
// file system's cache would otherwise lose to the page; a scan that waits
// for its disk loses nothing, and its picture still grows. Nothing here
// touches the page.
(function (ns) {
  "use strict";

  var BURST_MS = 200; // read at full speed this long,
  var PAUSE_MS = 1000; // then wait this long, while pausing() says so

  // The source, read in bursts of BURST_MS with a pause of PAUSE_MS after
  // each as long as pausing() is true; once it is false, at full speed.
  // The first burst begins with the first read. timing: {burstMs, pauseMs,
  // now(), wait(ms) → promise}, for tests.
  function pacedWhile(source, pausing, timing) {
    var burstMs = timing ? timing.burstMs : BURST_MS;
    var pauseMs = timing ? timing.pauseMs : PAUSE_MS;
    var now =
      (timing && timing.now) ||
      function () {
        return performance.now();
      };
    var wait =
      (timing && timing.wait) ||
      function (ms) {
        return new Promise(function (resolve) {
          setTimeout(resolve, ms);
        });
      };
    return {
      name: source.name,
      size: source.size,
      open: function (signal) {
        return Promise.resolve(source.open(signal)).then(function (stream) {
          var reader = stream.getReader();
          var burstStarted = null;
          return new ReadableStream(
            {
              pull: function (controller) {
                var at = now();
                if (burstStarted === null) burstStarted = at;
                var paused = Promise.resolve();
                if (at - burstStarted >= burstMs && pausing()) {
                  paused = wait(pauseMs);
                  burstStarted = at + pauseMs;
                }
                // No timer between chunks otherwise: nested timers are
                // stretched to 4 ms each.
                return paused
                  .then(function () {
                    return reader.read();
                  })
                  .then(function (result) {
                    if (result.done) controller.close();
                    else controller.enqueue(result.value);
                  });
              },
              cancel: function (reason) {
                return reader.cancel(reason);
              }
            },
            { highWaterMark: 0 }
          );
        });
      }
    };
  }

  ns.pacing = { pacedWhile: pacedWhile };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
