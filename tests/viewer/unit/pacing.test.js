// Reading a source in bursts while its scan runs: every byte arrives, in
// order, with the pauses only while the scan runs and only between bursts.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { load } = require("./load.js");

const ns = load();

// A source of `count` one-byte chunks, each taking 100 ms of a clock the
// test keeps; the pauses asked for advance that clock too. Resolves with
// {bytes, pauses: [clock at each pause], cancelled}.
function readPaced(count, pausing, cancelAfter) {
  const clock = { now: 0 };
  const pauses = [];
  let cancelled = null;
  let sent = 0;
  const source = {
    name: "scan",
    size: null,
    open: () =>
      new ReadableStream(
        {
          pull(controller) {
            if (sent === count) return controller.close();
            clock.now += 100;
            controller.enqueue(new Uint8Array([sent++]));
          },
          cancel(reason) {
            cancelled = reason;
          }
        },
        { highWaterMark: 0 }
      )
  };
  const timing = {
    burstMs: 250,
    pauseMs: 1000,
    now: () => clock.now,
    wait: (ms) => {
      pauses.push(clock.now);
      clock.now += ms;
      return Promise.resolve();
    }
  };
  const paced = ns.pacing.pacedWhile(source, () => pausing(clock.now), timing);
  return Promise.resolve(paced.open(null)).then(async (stream) => {
    const reader = stream.getReader();
    const bytes = [];
    for (;;) {
      if (cancelAfter !== undefined && bytes.length === cancelAfter) {
        await reader.cancel("enough");
        break;
      }
      const { done, value } = await reader.read();
      if (done) break;
      bytes.push(...value);
    }
    return { bytes, pauses, cancelled };
  });
}

test("while the scan runs, a pause follows each burst; after it, none", async () => {
  const cases = [
    // [pausing(clock), clock at each pause]
    [() => true, [300, 1600, 2900]],
    [() => false, []],
    // The scan ends at 2 s: the pause that began before it is the last.
    [(now) => now < 2000, [300, 1600]]
  ];
  for (const [pausing, pauses] of cases) {
    const got = await readPaced(10, pausing);
    assert.deepEqual(got.bytes, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    assert.deepEqual(got.pauses, pauses);
  }
});

test("giving up the paced read gives up the source's", async () => {
  const got = await readPaced(10, () => true, 4);
  assert.deepEqual(got.bytes, [0, 1, 2, 3]);
  assert.equal(got.cancelled, "enough");
});
