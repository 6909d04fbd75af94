#!/usr/bin/python3
"""spacemap's figures as a person meets them, in headless Chromium: the real
native spacemap (--no-browser, a data folder of its own) on a generated tree,
its page driven through the start screen.

  first rectangle  from the click on the start screen's Scan button (the path
                   typed in its box) to the end of the first paint that draws
                   a rectangle of the scan, timed inside the page
                   (performance.now() at the click, the picture's paintedAt);
  scan time        that scan, with the page watching it, against
                   `vorlith TREE 0 > file`, in alternating rounds: the time
                   from the click until the server says the scan has ended;
  opening          a completed scan opened from the history (start screen,
                   Open on the recent scan), this run's scan opened from the
                   server (as a page opened on #scan=ID does, in the same
                   page) and the kept gzip file from disk, against the same
                   records loaded from disk with the page's file button, in
                   alternating rounds: the page's load to first treemap
                   (state.loadMs, the figure bench/viewer_bench.py reports)
                   and the browser's CPU time for it.

  /usr/bin/python3 bench/spacemap_page_bench.py --tree /work/benchdata/tree-s7-f1000000 [--rounds 5]
      [--open-rounds 5] [--with-reader]

The tree comes from bench/gentree.py (python3 bench/gentree.py --files 1000000
--seed 7 --dir /work/benchdata); the programs from build/native/bin. Needs
Debian's chromium, chromium-driver and python3-selenium (run with
/usr/bin/python3, which sees python3-selenium)."""

import argparse
import gzip
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from spacemap_bench import Server, stream, wait_kept  # noqa: E402
from viewer_bench import descendants  # noqa: E402

# Installed in the page before each click: the time of the click (capture
# phase, before the page's own handler runs).
MARK_CLICK = """
window.__bench = {click: null};
if (!window.__benchListening) {
  window.__benchListening = true;
  document.addEventListener('click', function () {
    if (window.__bench.click === null) window.__bench.click = performance.now();
  }, true);
}"""

# Resolves once the picture has drawn a rectangle of the scan the page
# watches: [the end of that paint, the next frame after it], both in ms after
# the click. Checked at every frame, so it never waits on the driver.
FIRST_RECTANGLE = """
var done = arguments[arguments.length - 1], s = ScanViewer.state;
(function check() {
  var click = window.__bench.click;
  // A paint of the session begun after the click: the picture of the scan
  // shown before it may be painted again meanwhile (the start screen goes).
  if (click !== null && s.loadStarted > click && s.scan && s.scan.session === s.session &&
      s.hits.nodes.length > 0 && s.paintedAt > s.loadStarted) {
    var painted = s.paintedAt - click;
    requestAnimationFrame(function () { done([painted, performance.now() - click]); });
  } else requestAnimationFrame(check);
})();"""


def cpu_ticks(driver):
    """User and system CPU ticks of each of the browser's processes."""
    ticks = {}
    for pid in descendants(driver.service.process.pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks[pid] = int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return ticks


def cpu_seconds_since(driver, before):
    """The browser's CPU time since `before` (cpu_ticks): of the processes
    that are still there (a page that is loaded anew may get a new one)."""
    now = cpu_ticks(driver)
    return sum(t - before.get(pid, 0) for pid, t in now.items()) / os.sysconf("SC_CLK_TCK")


def load_average():
    return os.getloadavg()[0]


def spread(values, unit="s", digits=2):
    return "median %.*f %s (%s)" % (digits, statistics.median(values), unit,
                                    ", ".join("%.*f" % (digits, v) for v in values))


def browser():
    options = webdriver.ChromeOptions()
    for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=1400,900", "--force-device-scale-factor=1", "--js-flags=--expose-gc"]:
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(options=options, service=Service("/usr/bin/chromedriver"))
    driver.set_script_timeout(600)
    return driver


def wait_for(driver, script, timeout=600):
    ended = time.monotonic() + timeout
    while not driver.execute_script(script):
        if time.monotonic() > ended:
            raise RuntimeError("the page did not get there: " + script)
        time.sleep(0.05)


def fresh_start_screen(driver, base):
    """The start screen in a page loaded anew, holding no earlier scan."""
    driver.get("about:blank")
    driver.get(base + "/")
    wait_for(driver, "return !!(window.ScanViewer && ScanViewer.state.served)"
                     " && !document.getElementById('start').hidden;")


def start_screen(driver):
    """Back to the start screen, its history drawn."""
    if driver.execute_script("return document.getElementById('start').hidden;"):
        driver.find_element(By.ID, "scan-home").click()
    wait_for(driver, "return !document.getElementById('start').hidden;")


def scan_round(driver, server, base, tree):
    """One scan started from the start screen of a fresh page: (ms to the
    first rectangle's paint, ms to the frame after it, s from the click until
    the server says the scan ended, the server's own elapsedMs, the scan's
    status)."""
    fresh_start_screen(driver, base)
    box = driver.find_element(By.ID, "start-path")
    box.clear()
    box.send_keys(tree)
    driver.execute_script(MARK_CLICK)
    button = driver.find_element(By.CSS_SELECTOR, "#start-path-form button[type=submit]")
    earlier = {s["id"] for s in server.api("/api/state", {})["scans"]}
    ended = {}

    # The end of the scan as the server tells it, asked on connections of
    # the bench's own while the page reads (its thread is busy).
    def watch():
        while True:
            new = [s for s in server.api("/api/state", {})["scans"] if s["id"] not in earlier]
            if new and not new[0]["running"]:
                ended["at"] = time.monotonic()
                ended["cpu"] = cpu_seconds_since(driver, ticks)
                return
            time.sleep(0.05)

    watcher = threading.Thread(target=watch)
    ticks = cpu_ticks(driver)
    clicked = time.monotonic()
    watcher.start()
    button.click()
    painted, frame = driver.execute_async_script(FIRST_RECTANGLE)
    watcher.join()
    wall = ended["at"] - clicked
    scan_id = driver.execute_script("return ScanViewer.state.scan.id;")
    status = server.api("/api/scan/status", {"id": scan_id})
    while status["kept"] is None:
        time.sleep(0.1)
        status = server.api("/api/scan/status", {"id": scan_id})
    # The page reads on to the end before the next round.
    wait_for(driver, "var s = ScanViewer.state; return s.phase === 'ready' && s.loadMs !== null;")
    return painted, frame, wall, status["elapsedMs"] / 1000, status, ended["cpu"]


def direct_round(vorlith, tree, out):
    started = time.monotonic()
    with open(out, "wb") as f:
        subprocess.run([vorlith, tree, "0"], stdout=f, check=True)
    return time.monotonic() - started


def mark(driver):
    return driver.execute_script("return performance.now();")


def loaded(driver, after):
    """The page's figures of the load begun after `after` (performance.now()
    in the page), once it has finished."""
    wait_for(driver, "var s = window.ScanViewer && ScanViewer.state;"
                     " return !!s && s.loadStarted > %f && (s.loadMs !== null || s.phase === 'failed');" % after)
    got = driver.execute_script(
        "var s = ScanViewer.state; return {ms: s.loadMs, phase: s.phase, records: s.reader.stats.records,"
        " files: s.model.root ? s.model.root.fileCount : 0, status: document.getElementById('status').textContent};")
    if got["phase"] != "ready":
        raise RuntimeError("the load failed: " + got["status"])
    return got


def collect(driver):
    driver.execute_script("if (window.gc) window.gc();")


def open_kept(driver, history_id):
    start_screen(driver)
    collect(driver)
    row = driver.find_element(By.CSS_SELECTOR, "#start-history tr[data-id='%s'] button.open" % history_id)
    after = mark(driver)
    row.click()
    return loaded(driver, after)


def open_from_disk(driver, path):
    collect(driver)
    after = mark(driver)
    driver.find_element(By.ID, "file-input").send_keys(path)
    return loaded(driver, after)


def open_served(driver, scan_id):
    """The scan as a page opened on its address (#scan=ID) reads it, in this
    page: what a reload does, without loading the page's scripts anew."""
    collect(driver)
    after = mark(driver)
    driver.execute_script("ScanViewer.served.watch(arguments[0]);", scan_id)
    return loaded(driver, after)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tree", required=True)
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "build", "native", "bin"))
    parser.add_argument("--rounds", type=int, default=5, help="scan rounds")
    parser.add_argument("--open-rounds", type=int, default=5, help="rounds of each way of opening")
    parser.add_argument("--no-scan", action="store_true", help="one scan only, for the opening rounds")
    parser.add_argument("--with-reader", action="store_true",
                        help="each scan round also a scan read by a plain reader, no page")
    args = parser.parse_args()
    tree = os.path.abspath(args.tree)
    vorlith = os.path.join(args.bin, "vorlith")

    with tempfile.TemporaryDirectory(prefix="spacemap-page-bench-") as work:
        direct = os.path.join(work, "direct.jsonl")
        print("warming the tree: %.1f s (load average %.1f)" % (direct_round(vorlith, tree, direct), load_average()))
        server = Server(args.bin, os.path.join(work, "data"))
        base = "http://127.0.0.1:%d" % server.port
        driver = browser()
        try:
            driver.get("%s/?secret=%s" % (base, server.secret))

            first, frames, walls, elapsed, directs, loads, readers, scan_cpus = [], [], [], [], [], [], [], []
            status = None
            for round_ in range(1 if args.no_scan else args.rounds):
                loads.append(load_average())
                directs.append(direct_round(vorlith, tree, direct))
                if args.with_reader:
                    scan_id = server.api("/api/scan", {"path": tree})["id"]
                    stream(server, "/api/scan/records", {"id": scan_id})
                    readers.append(wait_kept(server, scan_id)["elapsedMs"] / 1000)
                painted, frame, wall, own, status, cpu = scan_round(driver, server, base, tree)
                scan_cpus.append(cpu)
                first.append(painted / 1000)
                frames.append(frame / 1000)
                walls.append(wall)
                elapsed.append(own)
                print("round %d: first rectangle %.3f s (frame %.3f s); vorlith > file %.2f s, under spacemap %.2f s"
                      " (its elapsedMs %.2f s, the browser's CPU meanwhile %.2f s); load average %.1f" % (
                          round_ + 1, painted / 1000, frame / 1000, directs[-1], wall, own, cpu, loads[-1]))
            if not status["kept"]:
                raise RuntimeError("the scan was not kept: %s" % status)

            # The kept scan's records as a file on disk, plain and as kept.
            plain = os.path.join(work, "kept.jsonl")
            _, response = server.post("/api/history/records", {"id": status["historyId"]})
            packed = response.read()
            with open(plain, "wb") as f:
                f.write(gzip.decompress(packed))
            with open(plain + ".gz", "wb") as f:
                f.write(packed)

            ways = [("history", lambda: open_kept(driver, status["historyId"])),
                    ("disk", lambda: open_from_disk(driver, plain)),
                    ("server", lambda: open_served(driver, status["id"])),
                    ("disk-gz", lambda: open_from_disk(driver, plain + ".gz"))]
            times = {name: [] for name, _ in ways}
            cpus = {name: [] for name, _ in ways}
            open_loads = []
            for round_ in range(args.open_rounds):
                open_loads.append(load_average())
                order = ways if round_ % 2 == 0 else list(reversed(ways))
                line = []
                for name, way in order:
                    ticks = cpu_ticks(driver)
                    got = way()
                    cpu = cpu_seconds_since(driver, ticks)
                    times[name].append(got["ms"] / 1000)
                    cpus[name].append(cpu)
                    line.append("%s %.2f s (CPU %.2f s)" % (name, got["ms"] / 1000, cpu))
                print("opening round %d: %s; load average %.1f" % (round_ + 1, ", ".join(line), open_loads[-1]))
        finally:
            driver.quit()
            server.stop()

    print()
    print("records: %d lines, %.1f MB; kept gzip %.1f MB" % (status["records"], status["bytes"] / 1e6, len(packed) / 1e6))
    if not args.no_scan:
        print("click to first rectangle (target <= 0.5 s): %s; to the frame after it: %s" % (
            spread(first, digits=3), spread(frames, digits=3)))
        ratio = [w / d for w, d in zip(walls, directs)]
        print("vorlith TREE 0 > file: %s" % spread(directs))
        print("under spacemap, a page watching: %s" % spread(walls))
        print("  (the server's elapsedMs: %s)" % spread(elapsed))
        print("  the browser's CPU time while the scan ran: %s" % spread(scan_cpus))
        if readers:
            print("under spacemap, a plain reader and no page, the server's elapsedMs: %s; ratio %s" % (
                spread(readers), spread([r / d for r, d in zip(readers, directs)], unit="", digits=3)))
        print("ratio per round (target <= 1.1): %s" % spread(ratio, unit="", digits=3))
        print("load average at the scan rounds: %s" % ", ".join("%.1f" % v for v in loads))
    if not args.open_rounds:
        return
    print("load to first treemap, and the browser's CPU time for it (all Chromium processes):")
    print("  from disk (file button, plain records): %s; CPU %s" % (spread(times["disk"]), spread(cpus["disk"])))
    for name in ("history", "server", "disk-gz"):
        r = [a / b for a, b in zip(times[name], times["disk"])]
        print("  from %s: %s; CPU %s" % (name, spread(times[name]), spread(cpus[name])))
        print("    against disk, per round (target <= 1.2): %s" % spread(r, unit="", digits=3))
    print("load average at the opening rounds: %s" % ", ".join("%.1f" % v for v in open_loads))


if __name__ == "__main__":
    main()
