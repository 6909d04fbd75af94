#!/usr/bin/python3
"""Times the viewer page in headless Chromium on a large scan file.

Writes a scan of N records (default 1,000,000, about 150 MB) in
vorlith's record form, for a generated tree under C:\\Users\\me, loads it
through the page's file button and reports: the time from choosing the file
to the first painted treemap, the browser's memory once it is shown, and the
time a zoom takes to repaint at every level of the tree, and the time from a
key in the find box to the picture of what it finds.

    /usr/bin/python3 bench/viewer_bench.py [--records N] [--dir PATH] [--seed S] [--zooms N]

Needs Debian's chromium, chromium-driver and python3-selenium (run with
/usr/bin/python3, which sees python3-selenium)."""

import argparse
import json
import os
import random
import statistics
import sys
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = "C:\\Users\\me"
WORDS = ["project", "photos", "backup", "music", "cache", "src", "build", "data", "docs", "logs",
         "archive", "assets", "release", "tools", "vendor", "temp", "notes", "images", "video", "old"]
EXTS = ["jpg", "png", "txt", "dll", "exe", "mp4", "pdf", "cpp", "h", "json", "log", "zip", "mp3",
        "xml", "dat", "obj", "pak", "js", "py", "docx", "xlsx", "iso", "bin", "cab"]


def record(obj):
    return json.dumps(obj, separators=(",", ":"), ensure_ascii=False) + "\n"


def write_scan(path, records, seed, changes=None):
    """Writes the records of a depth-0 scan of a generated tree: each
    folder's files, then for each subfolder its records followed by its
    SubfolderRecord, until about `records` lines are written. With
    `changes` (a seed), the same tree as it might have been a while
    earlier: of its files 2 % not there yet, 5 % smaller, 2 % larger, and
    1 % more files that are gone since."""
    rnd = random.Random(seed)
    crnd = random.Random(changes) if changes is not None else None
    made = {"files": 0, "folders": 0, "records": 0}
    out = open(path, "w", encoding="utf-8", newline="\n")

    def visit(dir_path, depth, budget):
        # budget: how many folders this subtree may hold, itself included
        total = 0
        for i in range(rnd.randint(4, 16)):
            ext = EXTS[min(int(rnd.expovariate(0.25)), len(EXTS) - 1)]
            name = f"{rnd.choice(WORDS)}{i}.{ext}"
            size = int(rnd.lognormvariate(9.5, 2.6))
            if crnd:
                r = crnd.random()
                if r < 0.01:
                    gone = int(crnd.lognormvariate(9.5, 2.6))
                    out.write(record({"file": dir_path + "\\" + f"gone{i}.tmp", "parent": dir_path, "totalSize": gone}))
                    total += gone
                elif r < 0.03:
                    size = None
                elif r < 0.08:
                    size = int(size * crnd.random())
                elif r < 0.10:
                    size = int(size * (1 + crnd.random()))
            if size is not None:
                out.write(record({"file": dir_path + "\\" + name, "parent": dir_path, "totalSize": size}))
                total += size
            made["files"] += 1
            made["records"] += 1
        remaining = budget - 1
        if remaining > 0 and depth < 7:
            n_sub = min(remaining, rnd.randint(2, 8))
            shares = [rnd.random() + 0.1 for _ in range(n_sub)]
            scale = remaining / sum(shares)
            for j in range(n_sub):
                sub = f"{dir_path}\\{rnd.choice(WORDS)} {j}"
                made["folders"] += 1
                sub_total = visit(sub, depth + 1, max(1, int(shares[j] * scale)))
                out.write(record({"parent": dir_path, "subfolder": sub, "totalSize": sub_total}))
                made["records"] += 1
                total += sub_total
        return total

    # Top-level folders of about 10,000 folders each until the count is reached.
    root_total = 0
    k = 0
    while made["records"] < records - 3:
        left = records - 3 - made["records"]
        sub = f"{ROOT}\\{rnd.choice(WORDS)} {k}"
        made["folders"] += 1
        sub_total = visit(sub, 1, max(1, min(10_000, left // 11)))
        out.write(record({"parent": ROOT, "subfolder": sub, "totalSize": sub_total}))
        made["records"] += 1
        root_total += sub_total
        k += 1
    out.write(record({"progress": 100.0, "status": "progress"}))
    out.write(record({"status": "complete"}) * 2)
    made["records"] += 3
    out.close()
    return made


def descendants(driver_pid):
    """Every process below chromedriver: the browser and its helpers."""
    children = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(pid))
            except (OSError, IndexError, ValueError):
                pass
    out = []
    stack = list(children.get(driver_pid, []))
    while stack:
        pid = stack.pop()
        out.append(pid)
        stack.extend(children.get(pid, []))
    return out


def chromium_cpu_seconds(driver_pid):
    """User and system CPU time of the browser's processes so far."""
    ticks = 0
    for pid in descendants(driver_pid):
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return ticks / os.sysconf("SC_CLK_TCK")


def chromium_memory(driver_pid):
    """Memory of the browser's processes, summed as proportional set size."""
    total = 0
    for pid in descendants(driver_pid):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1]) * 1024
        except OSError:
            pass
    return total


def chromium_memory_by_kind(driver_pid):
    """The same, per kind of process ("browser", "renderer", "gpu-process",
    "utility", ...), as Chromium's --type= argument names them."""
    kinds = {}
    for pid in descendants(driver_pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                # Chromium rewrites its helpers' command lines into one text.
                args = f.read().replace(b"\0", b" ").split()
            kind = next((a[7:].decode() for a in args if a.startswith(b"--type=")), "browser")
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        kinds[kind] = kinds.get(kind, 0) + int(line.split()[1]) * 1024
        except OSError:
            pass
    return kinds


def memory_kinds_text(kinds):
    return ", ".join(f"{kind} {size / 2**20:.0f}" for kind, size in sorted(kinds.items(), key=lambda k: -k[1]))


# Texts typed into the find box one key at a time, as a person would, then
# whole patterns pasted in, then the box cleared.
FIND_TYPED = ["p", "ph", "pho", "phot", "photo"]
FIND_PASTED = ["*.iso *.zip", "*.jpg", "backup?.*", "*", ""]


def page_url(args):
    return "file://" + os.path.join(os.path.abspath(args.viewer), "index.html")


def measure_find(driver, rounds=1):
    """Times each text from the input event in the find box to the picture
    painted for it (the lists follow after); returns the worst in ms."""
    driver.execute_script("ScanViewer.page.zoomTo(ScanViewer.page.state.model.root);")
    # Entering the box must be at once: the names to find in are kept as the scan is read.
    ms = driver.execute_script("""
        var t = performance.now(); document.getElementById('find').focus(); return performance.now() - t;""")
    print(f"  find box entered: {ms:.1f} ms")
    worst = 0
    for text in (FIND_TYPED + FIND_PASTED) * rounds:
        got = driver.execute_script("""
            var s = ScanViewer.page.state, box = document.getElementById('find'), text = arguments[0];
            var t = performance.now();
            box.value = text;
            box.dispatchEvent(new Event('input'));
            return new Promise(function (resolve) {
              (function wait() {
                if (s.findText === text && s.paintedAt > t) {
                  var r = s.find && s.find.result;
                  resolve([s.paintedAt - t, s.findMs, s.lastPaintMs, r ? r.files : null, s.hits.nodes.length]);
                } else setTimeout(wait, 1);
              })();
            });""", text)
        worst = max(worst, got[0])
        matches = "no find" if got[3] is None else f"{got[3]:,} files match"
        print(f"  find {text!r:16}: {got[0]:6.1f} ms to the picture (filter {got[1]:.1f} ms, paint {got[2]:.1f} ms); {matches}, {got[4]:,} rectangles")
    return worst, ms


def earlier_scan(args):
    """The file of the same tree as an earlier scan would show it."""
    path = os.path.join(args.dir, f"scan-r{args.records}-s{args.seed}-earlier.jsonl")
    if not os.path.exists(path):
        t = time.time()
        made = write_scan(path + ".part", args.records, args.seed, changes=args.seed + 1000)
        os.replace(path + ".part", path)
        print(f"wrote {path}: {made['records']:,} records planned in {time.time() - t:.1f} s")
    return path


def measure_compare(driver, service, earlier, empty_memory, one_memory):
    """Compares the loaded scan with an earlier one through the page's
    compare button: the time it takes, and the browser's memory at its
    peak (sampled while it runs) and after it, against one scan's."""
    pid = service.process.pid
    heap = "return performance.memory ? performance.memory.usedJSHeapSize : 0;"
    one_heap = driver.execute_script("if (window.gc) window.gc(); " + heap)
    cpu_before = chromium_cpu_seconds(pid)
    # The browser's memory is sampled from a thread of its own: handing the
    # file to the page takes the driver a while, and the compare may be
    # over by then.
    peak = [0]
    done = threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], chromium_memory(pid))
            done.wait(0.1)

    sampler = threading.Thread(target=sample)
    sampler.start()
    started = time.time()
    try:
        driver.find_element(By.ID, "compare-input").send_keys(earlier)
        while not driver.execute_script("return !!ScanViewer.page.state.compare;"):
            time.sleep(0.05)
    finally:
        done.set()
        sampler.join()
    peak = peak[0]
    wall = time.time() - started
    cpu = chromium_cpu_seconds(pid) - cpu_before
    got = driver.execute_script(
        "var c = ScanViewer.page.state.compare; if (window.gc) window.gc();"
        " return {ms: c.ms, matchMs: c.matchMs, records: c.records, gone: c.result.gone.length, counts: c.result.counts,"
        " heap: performance.memory ? performance.memory.usedJSHeapSize : null};")
    time.sleep(1)
    after = chromium_memory(pid)
    peak = max(peak, after)
    one = one_memory - empty_memory
    print(f"compare with an earlier scan of {got['records']:,} records: {got['ms'] / 1000:.2f} s in the page ({wall:.2f} s as the driver sees it);"
          f" {cpu:.2f} s browser CPU; of it matching the two trees {got['matchMs'] / 1000:.2f} s")
    print(f"  files grew {got['counts']['grew']:,}, shrank {got['counts']['shrank']:,}, new {got['counts']['added']:,},"
          f" gone {got['counts']['gone']:,}, unchanged {got['counts']['unchanged']:,}")
    print(f"  browser memory: {empty_memory / 2**20:.0f} MiB with the empty page, {one_memory / 2**20:.0f} MiB with one scan,"
          f" {peak / 2**20:.0f} MiB at the compare's peak, {after / 2**20:.0f} MiB after it (JS heap {got['heap'] / 2**20:.0f} MiB)")
    print(f"  JS heap: {one_heap / 2**20:.0f} MiB with one scan, {got['heap'] / 2**20:.0f} MiB after the compare; each after a collection")
    ratio = (peak - empty_memory) / one if one > 0 else float("inf")
    print(f"  the compare's peak is {ratio:.2f} times one scan's memory (above the empty page):"
          f" target {'met' if ratio <= 2 else 'MISSED'} (<= 2)")


def ncdu_export(scan, path):
    """Writes the scan's tree as an ncdu JSON export (what the page's "Save
    as ncdu JSON" writes: folders without sizes of their own, each file's
    size as both sizes)."""
    files, folders = {}, {}
    with open(scan, encoding="utf-8") as f:
        for line in f:
            rec = json.loads(line)
            if "file" in rec:
                files.setdefault(rec["parent"], []).append((rec["file"][len(rec["parent"]) + 1:], rec["totalSize"]))
            elif "subfolder" in rec:
                folders.setdefault(rec["parent"], []).append(rec["subfolder"])
    with open(path, "w", encoding="utf-8") as out:
        out.write('[1,1,{"progname":"viewer_bench","progver":"1","timestamp":0}')
        stack = [(ROOT, ROOT)]
        while stack:
            item = stack.pop()
            if item is None:
                out.write("]")
                continue
            folder, name = item
            out.write(',\n[{"name":' + json.dumps(name, ensure_ascii=False) + "}")
            for file_name, size in files.get(folder, []):
                out.write(',\n{"name":' + json.dumps(file_name, ensure_ascii=False) + f',"asize":{size},"dsize":{size}}}')
            stack.append(None)
            for sub in reversed(folders.get(folder, [])):
                stack.append((sub, sub[len(folder) + 1:]))
        out.write("]\n")


def measure_ncdu(driver, service, args, scan):
    """Loads the same tree from an ncdu export, in a fresh page."""
    path = os.path.join(args.dir, f"scan-r{args.records}-s{args.seed}.ncdu.json")
    if not os.path.exists(path):
        ncdu_export(scan, path + ".part")
        os.replace(path + ".part", path)
    driver.get(page_url(args))
    time.sleep(1)
    pid = service.process.pid
    cpu_before = chromium_cpu_seconds(pid)
    driver.find_element(By.ID, "file-input").send_keys(path)
    while not driver.execute_script("return ScanViewer.page.state.loadMs !== null;"):
        time.sleep(0.05)
    cpu = chromium_cpu_seconds(pid) - cpu_before
    got = driver.execute_script("var s = ScanViewer.page.state; return {ms: s.loadMs, files: s.model.root.fileCount, folders: s.model.root.folderCount,"
                                " readMs: s.timings.readMs};")
    print(f"the same tree as an ncdu export ({os.path.getsize(path) / 1e6:.0f} MB): load to first treemap {got['ms'] / 1000:.2f} s"
          f" (reading {got['readMs'] / 1000:.2f} s), {cpu:.2f} s browser CPU; {got['files']:,} files, {got['folders']:,} folders")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--records", type=int, default=1_000_000)
    parser.add_argument("--dir", default="/tmp/viewer-bench")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--zooms", type=int, default=5, help="zooms timed at each level")
    parser.add_argument("--no-compare", action="store_true", help="skip the compare with an earlier scan")
    parser.add_argument("--no-ncdu", action="store_true", help="skip loading the tree from an ncdu export")
    parser.add_argument("--find-rounds", type=int, default=1, help="times the find texts are timed, one round after another")
    parser.add_argument("--viewer", default=os.path.join(REPO, "viewer"),
                        help="the folder of the page to time (another copy of viewer/, to time two side by side)")
    args = parser.parse_args()

    os.makedirs(args.dir, exist_ok=True)
    scan = os.path.join(args.dir, f"scan-r{args.records}-s{args.seed}.jsonl")
    if not os.path.exists(scan):
        t = time.time()
        made = write_scan(scan + ".part", args.records, args.seed)
        os.replace(scan + ".part", scan)
        print(f"wrote {scan}: {made['records']:,} records ({made['files']:,} files, {made['folders']:,} folders) in {time.time() - t:.1f} s")
    print(f"scan file: {os.path.getsize(scan) / 1e6:.0f} MB, {sum(1 for _ in open(scan, 'rb')):,} lines")

    options = webdriver.ChromeOptions()
    for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=1400,900", "--force-device-scale-factor=1", "--js-flags=--expose-gc",
                "--enable-precise-memory-info"]:
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    service = Service("/usr/bin/chromedriver")
    driver = webdriver.Chrome(options=options, service=service)
    driver.set_script_timeout(600)  # a script waits while the page is busy for long on a loaded machine
    try:
        driver.get(page_url(args))
        time.sleep(1)
        empty_memory = chromium_memory(service.process.pid)
        empty_kinds = chromium_memory_by_kind(service.process.pid)
        cpu_before = chromium_cpu_seconds(service.process.pid)
        load_before = os.getloadavg()[0]
        started = time.time()
        driver.find_element(By.ID, "file-input").send_keys(scan)
        while not driver.execute_script("return ScanViewer.page.state.loadMs !== null;"):
            time.sleep(0.05)
        wall = time.time() - started
        cpu = chromium_cpu_seconds(service.process.pid) - cpu_before
        page = driver.execute_script(
            "var s = ScanViewer.page.state; return {loadMs: s.loadMs, paintMs: s.lastPaintMs, records: s.reader.stats.records,"
            " files: s.model.root.fileCount, folders: s.model.root.folderCount,"
            " heap: performance.memory ? performance.memory.usedJSHeapSize : null, timings: s.timings};")
        time.sleep(1)
        memory = chromium_memory(service.process.pid)
        print(f"load to first treemap: {page['loadMs'] / 1000:.2f} s in the page ({wall:.2f} s from the file button, as the driver sees it);"
              f" {page['records']:,} records, {page['files']:,} files, {page['folders']:,} folders")
        print(f"  browser CPU time for it: {cpu:.2f} s (all Chromium processes); load average {load_before:.1f} when it started on {os.cpu_count()} cores")
        print(f"  in the page: reading {page['timings']['readMs'] / 1000:.2f} s, tree figures {page['timings']['refreshMs'] / 1000:.2f} s, first paint {page['timings']['paintMs'] / 1000:.2f} s")
        print(f"browser memory after loading: {memory / 2**20:.0f} MiB (PSS of all Chromium processes);"
              f" JS heap {page['heap'] / 2**20:.0f} MiB")
        print(f"  MiB by process: {memory_kinds_text(chromium_memory_by_kind(service.process.pid))};"
              f" with the empty page {empty_memory / 2**20:.0f} MiB: {memory_kinds_text(empty_kinds)}")

        # Zoom into folders at each depth (the biggest ones first), then back to the root.
        levels = driver.execute_script("""
            var root = ScanViewer.page.state.model.root, byDepth = [], stack = [[root, 0]];
            while (stack.length) {
              var e = stack.pop(), f = e[0], d = e[1];
              (byDepth[d] = byDepth[d] || []).push(f);
              f.folders.forEach(function (c) { stack.push([c, d + 1]); });
            }
            window.__levels = byDepth.map(function (l) { return l.sort(function (a, b) { return b.size - a.size; }); });
            return window.__levels.map(function (l) { return l.length; });""")
        print(f"folders per depth: {levels}")
        worst = 0
        zooms = 0
        zoom_cpu_before = chromium_cpu_seconds(service.process.pid)
        for depth in range(1, len(levels)):
            times = driver.execute_script("""
                var list = window.__levels[arguments[0]], out = [];
                for (var i = 0; i < Math.min(arguments[1], list.length); i++) {
                  ScanViewer.page.zoomTo(ScanViewer.page.state.model.root);
                  var t = performance.now();
                  ScanViewer.page.zoomTo(list[i]);
                  out.push([performance.now() - t, ScanViewer.page.state.hits.nodes.length]);
                }
                return out;""", depth, args.zooms)
            ms = [t[0] for t in times]
            zooms += 2 * len(times)  # each one zooms back to the root first
            worst = max(worst, max(ms))
            print(f"  zoom to depth {depth}: median {statistics.median(ms):.1f} ms, max {max(ms):.1f} ms,"
                  f" {max(t[1] for t in times):,} rectangles at most")
        zoom_cpu = chromium_cpu_seconds(service.process.pid) - zoom_cpu_before
        print(f"  browser CPU time per zoom, over all {zooms} zooms above: {1000 * zoom_cpu / zooms:.1f} ms")
        t = driver.execute_script("""
            var s = ScanViewer.page.state; ScanViewer.page.zoomTo(window.__levels[1][0]);
            var t = performance.now(); ScanViewer.page.zoomTo(s.model.root); return [performance.now() - t, s.hits.nodes.length];""")
        worst = max(worst, t[0])
        print(f"  zoom back to the root: {t[0]:.1f} ms, {t[1]:,} rectangles")
        # The compare comes before the find, whose index would count in its
        # memory; it is ended before the find is timed.
        if not args.no_compare:
            measure_compare(driver, service, earlier_scan(args), empty_memory, memory)
            driver.find_element(By.ID, "compare-end").click()
        find_worst, enter_ms = measure_find(driver, args.find_rounds)
        if not args.no_ncdu:
            measure_ncdu(driver, service, args, scan)
        # Load and memory: 1.5 s and 400 MiB up to a million records, 10 s and 1.5 GiB up to ten million.
        load_s, memory_mib = (1.5, 400) if args.records <= 1_000_002 else (10, 1536)
        print(f"targets: load {'met' if page['loadMs'] <= load_s * 1000 else 'MISSED'} (<= {load_s} s),"
              f" memory {'met' if memory <= memory_mib * 2**20 else 'MISSED'} (<= {memory_mib} MiB), zoom {'met' if worst <= 100 else 'MISSED'} (<= 100 ms, worst {worst:.1f} ms),"
              f" find {'met' if find_worst <= 300 else 'MISSED'} (<= 300 ms, worst {find_worst:.1f} ms),"
              f" entering the find box {'met' if enter_ms <= 50 else 'MISSED'} (<= 50 ms, {enter_ms:.1f} ms)")
    finally:
        driver.quit()


if __name__ == "__main__":
    sys.exit(main())
