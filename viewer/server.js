// Talking to spacemap, the local server that serves this page, runs the
// scans and keeps their history (docs/spacemap-http.md). The page is served
// by it when it was loaded over http(s) and POST /api/state answers; opened
// from disk, none of this is used. Every request is a same-origin POST with
// a JSON body; the browser sends the server's cookie and its own Origin.
(function (ns) {
  "use strict";

  var EVENTS_RETRY_MS = 1000;

  function post(path, body, signal) {
    return fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body || {}),
      credentials: "same-origin",
      cache: "no-store",
      signal: signal
    });
  }

  // The answer's JSON, or a rejection with the server's reason.
  function api(path, body) {
    return post(path, body).then(function (response) {
      return response.json().then(
        function (value) {
          if (!response.ok)
            throw new Error((value && value.error) || "the server answered " + response.status);
          return value;
        },
        function () {
          throw new Error("the server answered " + response.status + " without JSON");
        }
      );
    });
  }

  // A size as the server writes it: a number up to 2^53, digits above.
  // {size: Number, exact: BigInt or null}
  function sizeOf(value) {
    if (typeof value === "number") return { size: value, exact: null };
    if (typeof value === "string" && /^\d+$/.test(value))
      return {
        size: Number(value),
        exact: Number(value) > Number.MAX_SAFE_INTEGER ? BigInt(value) : null
      };
    return { size: 0, exact: null };
  }

  // Whether this page is served by spacemap: resolves with its state, or
  // with null for a page opened from disk (or any other server).
  function detect() {
    if (location.protocol !== "http:" && location.protocol !== "https:")
      return Promise.resolve(null);
    return api("/api/state", {}).catch(function () {
      return null;
    });
  }

  // A source for loading.js: the body of a POST that streams bytes.
  function streamSource(name, path, body) {
    return {
      name: name,
      size: null,
      open: function (signal) {
        return post(path, body, signal).then(function (response) {
          if (!response.ok)
            return response.json().then(
              function (value) {
                throw new Error((value && value.error) || "the server answered " + response.status);
              },
              function () {
                throw new Error("the server answered " + response.status);
              }
            );
          return response.body;
        });
      }
    };
  }

  // Keeps POST /api/events open while the page is open (the server ends a
  // while after the last one closes), reconnecting when it drops: each JSON
  // line goes to onEvent. The lines of a chunk are split across chunk
  // boundaries as the record reader splits them.
  //
  // A page that the browser keeps for its back button keeps its requests
  // open too, and a browser opens only a few connections to one server at
  // a time: a few such pages would leave none for the pages in use. So the
  // stream is closed when the page is hidden and opened again if it comes
  // back.
  function listen(onEvent) {
    var open = null; // the AbortController of the stream open now
    var retry = null;
    function connect() {
      var own = new AbortController();
      var decoder = new TextDecoder();
      var rest = "";
      open = own;
      post("/api/events", {}, own.signal)
        .then(function (response) {
          if (!response.ok) throw new Error("events: " + response.status);
          var reader = response.body.getReader();
          function step() {
            return reader.read().then(function (result) {
              if (result.done) return;
              var text = rest + decoder.decode(result.value, { stream: true });
              var lines = text.split("\n");
              rest = lines.pop();
              lines.forEach(function (line) {
                if (!line.trim()) return;
                var value;
                try {
                  value = JSON.parse(line);
                } catch (e) {
                  return;
                }
                onEvent(value);
              });
              return step();
            });
          }
          return step();
        })
        .catch(function () {})
        .then(function () {
          if (open === own) retry = setTimeout(connect, EVENTS_RETRY_MS);
        });
    }
    addEventListener("pagehide", function () {
      var own = open;
      open = null;
      clearTimeout(retry);
      if (own) own.abort();
    });
    addEventListener("pageshow", function (event) {
      if (event.persisted && !open) connect();
    });
    connect();
  }

  ns.server = {
    api: api,
    sizeOf: sizeOf,
    detect: detect,
    streamSource: streamSource,
    listen: listen
  };
})((globalThis.ScanViewer = globalThis.ScanViewer || {}));
