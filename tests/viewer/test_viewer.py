"""The viewer page in headless Chromium (Selenium) or headless Firefox
(WebDriver BiDi, VIEWER_BROWSER=firefox), on scans that vorlith makes of small
fixture trees at test time. Run through tests/viewer/run.sh."""

import base64
import codecs
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402
import firefox_bidi  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE = "file://" + os.path.join(REPO, "viewer", "index.html")
NATIVE = os.path.join(REPO, "build", "native", "bin", "vorlith")
WINDOWS = os.path.join(REPO, "build", "windows", "bin", "vorlith.exe")
BROWSER = os.environ.get("VIEWER_BROWSER", "chromium")
FIREFOX = BROWSER == "firefox"
# Screenshots go to the build folder (Firefox's to a folder of their own);
# tests/viewer/update_docs.sh sets VIEWER_UPDATE_DOCS=1 to copy Chromium's
# into docs/ as well, for the README.
SCREENSHOTS = os.path.join(REPO, "build", "viewer", "firefox" if FIREFOX else "")
DOCS = os.path.join(REPO, "docs")
UPDATE_DOCS = os.environ.get("VIEWER_UPDATE_DOCS") == "1" and not FIREFOX
WIDTH, HEIGHT = 1400, 900

driver = None
work = None


def setUpModule():
    global driver, work
    if BROWSER not in ("chromium", "firefox"):
        raise ValueError("VIEWER_BROWSER is chromium or firefox, not " + BROWSER)
    work = tempfile.mkdtemp(prefix="viewer-tests-")
    if FIREFOX:
        # Selenium's ActionChains, By and Keys work with this driver as well.
        driver = firefox_bidi.Firefox(WIDTH, HEIGHT)
        return
    options = webdriver.ChromeOptions()
    for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                f"--window-size={WIDTH},{HEIGHT}", "--force-device-scale-factor=1", "--lang=en-US"]:
        options.add_argument(arg)
    options.binary_location = "/usr/bin/chromium"
    driver = webdriver.Chrome(options=options, service=Service("/usr/bin/chromedriver"))


def tearDownModule():
    if driver:
        driver.quit()
    shutil.rmtree(work, ignore_errors=True)


def tree_and_scan(name, layout, depth=0):
    root = os.path.join(work, name)
    if not os.path.exists(root):
        fixtures.make_tree(root, layout)
    return root, fixtures.scan(NATIVE, root, depth, os.path.join(work, f"{name}-d{depth}.jsonl"))


def write(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def load(path):
    """Opens the page, loads the scan file through the file button and waits
    until the picture is painted."""
    driver.get(PAGE)
    driver.find_element(By.ID, "file-input").send_keys(path)
    deadline = time.time() + 30
    while time.time() < deadline:
        if driver.execute_script("var s = ScanViewer.page.state; return s.phase === 'ready' && s.loadMs !== null;"):
            break
        time.sleep(0.05)
    else:
        raise AssertionError("the page did not finish reading " + path)
    settle()


def settle():
    # The lists are filled right after the picture is painted, and a new size
    # of the picture's box is painted on the frame after the one that saw it
    # (when the header grows at the end of a load): two frames and a moment.
    driver.execute_script("return new Promise(function (r) { requestAnimationFrame(function () {"
                          " requestAnimationFrame(function () { setTimeout(r, 20); }); }); });")


def js(script, *args):
    return driver.execute_script(script, *args)


# Everything the page holds, as plain data: per folder its path, summed size,
# recorded total, file count and children, per file its path and size.
SNAPSHOT = """
var m = ScanViewer.page.state.model, out = {folders: {}, files: {}};
if (!m.root) return null;
var stack = [m.root];
while (stack.length) {
  var f = stack.pop();
  out.folders[f.path] = {name: f.name, size: f.size, recorded: f.recorded, files: f.fileCount,
    children: ScanViewer.model.itemsOf(f).map(function (i) { return i.path; })};
  f.files.forEach(function (x) { out.files[x.path] = x.size; });
  f.folders.forEach(function (x) { stack.push(x); });
}
out.root = m.root.path;
return out;
"""

HITS = """
var hits = ScanViewer.page.state.hits;
return hits.nodes.map(function (n, i) {
  var h = ScanViewer.treemap.hitAt(hits, i);
  return {path: n.lump ? null : n.path, folder: !!(n.isFolder), parent: n.lump ? n.folder.path : (n.parent ? n.parent.path : null),
          size: n.size, x: h.x, y: h.y, w: h.w, h: h.h};
});
"""


def hits_by_path():
    return {h["path"]: h for h in js(HITS) if h["path"] is not None}


def banners():
    return driver.find_element(By.ID, "banners").text


def click_map_at(x, y):
    canvas = driver.find_element(By.ID, "map")
    size = canvas.size
    ActionChains(driver).move_to_element_with_offset(canvas, x - size["width"] / 2, y - size["height"] / 2).click().perform()
    settle()


def row_for(path):
    """The row of the children list for an item (paths may hold backslashes,
    which a CSS selector would take as escapes)."""
    row = js("var p = arguments[0]; return Array.from(document.querySelectorAll('#children tr'))"
             ".find(function (r) { return r.dataset.path === p; }) || null;", path)
    assert row is not None, "no row for " + path
    return row


def save_screenshot(test, name):
    """Takes a screenshot of the page, checks it is a whole window's PNG and
    writes it to the build folder (and to docs/ when asked)."""
    png = driver.get_screenshot_as_png()
    test.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
    width, height = int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
    test.assertEqual((width, height), tuple(js("return [window.innerWidth, window.innerHeight];")))
    test.assertGreater(len(png), 40_000)
    for folder in [SCREENSHOTS] + ([DOCS] if UPDATE_DOCS else []):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(png)


def pixels_at(png, points):
    """The [r, g, b] of some pixels of a screenshot, decoded by the page."""
    return driver.execute_async_script("""
        var done = arguments[arguments.length - 1], points = arguments[1], img = new Image();
        img.onload = function () {
          var c = document.createElement('canvas'); c.width = img.width; c.height = img.height;
          var ctx = c.getContext('2d'); ctx.drawImage(img, 0, 0);
          done(points.map(function (p) { return Array.from(ctx.getImageData(p[0], p[1], 1, 1).data.slice(0, 3)); }));
        };
        img.src = 'data:image/png;base64,' + arguments[0];""", base64.b64encode(png).decode(), points)


def current_path():
    return js("return ScanViewer.page.state.current.path;")


class Layout(unittest.TestCase):
    """The squarified layout and the path rule, run in the page on their own."""

    @classmethod
    def setUpClass(cls):
        driver.get(PAGE)

    def test_areas_fill_the_rectangle_in_proportion(self):
        cases = [[6, 6, 4, 3, 2, 2, 1], [1], [5, 5], [1000, 1, 1, 1], list(range(40, 0, -1)), [3, 0, 0]]
        for sizes in cases:
            for w, h in [(600, 400), (100, 700), (1, 1)]:
                rects = js("return Array.from(ScanViewer.layout.squarify(10, 20, arguments[1], arguments[2], arguments[0]));", sizes, w, h)
                total = sum(sizes)
                covered = 0
                for i, s in enumerate(sizes):
                    x, y, rw, rh = rects[4 * i:4 * i + 4]
                    self.assertAlmostEqual(rw * rh, s * w * h / total, delta=1e-6 * w * h, msg=(sizes, w, h, i))
                    if s:
                        self.assertGreaterEqual(x, 10 - 1e-9)
                        self.assertGreaterEqual(y, 20 - 1e-9)
                        self.assertLessEqual(x + rw, 10 + w + 1e-9)
                        self.assertLessEqual(y + rh, 20 + h + 1e-9)
                    covered += rw * rh
                self.assertAlmostEqual(covered, w * h, delta=1e-6 * w * h)

    def test_squarified_rows_of_the_classic_example(self):
        rects = js("return Array.from(ScanViewer.layout.squarify(0, 0, 6, 4, [6, 6, 4, 3, 2, 2, 1]));")
        self.assertEqual([round(v, 3) for v in rects[:8]], [0, 0, 3, 2, 0, 2, 3, 2])
        worst = max(max(rects[i + 2] / rects[i + 3], rects[i + 3] / rects[i + 2]) for i in range(0, 28, 4))
        self.assertLess(worst, 4)

    def test_entry_names_split_by_the_join_rule(self):
        cases = [
            ("D:\\data\\sub", "D:\\data", "sub"),
            ("D:\\data\\sub", "D:\\data\\", "sub"),
            ("D:\\data/sub", "D:\\data/", "sub"),
            ("D:sub", "D:", "sub"),
            (".\\sub", ".", "sub"),
            ("/home/me/a\\b", "/home/me", "a\\b"),
            ("/sub", "/", "sub"),
            ("\\\\?\\C:\\x\\sub", "\\\\?\\C:\\x\\\\", "sub"),
        ]
        for path, parent, name in cases:
            self.assertEqual(js("return ScanViewer.model.entryName(arguments[0], arguments[1]);", path, parent), name, (path, parent))
        # A folder known only as a parent (its own record never came) is hung
        # below the text before its last separator, or through it when that is
        # a known folder (a root typed with a trailing separator).
        split = "var known = arguments[1]; return ScanViewer.model.splitParent(arguments[0], function (p) { return known.indexOf(p) >= 0; });"
        for path, known, parent in [
            ("D:\\data\\a", ["D:\\data\\"], "D:\\data\\"),
            ("D:\\data\\a", [], "D:\\data"),
            ("D:\\data\\a\\b", ["D:\\data\\"], "D:\\data\\a"),
            ("D:a", [], "D:"),
            ("D:\\a", [], "D:\\"),
            ("/a", [], "/"),
            ("/", [], None),
        ]:
            self.assertEqual(js(split, path, known), parent, (path, known))

    def test_folders_without_records_are_hung_where_their_paths_say(self):
        # A cut-short scan: the files of R/a/b came, the records of R/a and
        # R/a/b never did.
        text = ('{"file":"/r/top","parent":"/r","totalSize":1}\n'
                '{"file":"/r/a/b/deep","parent":"/r/a/b","totalSize":2}\n')
        got = js("""
            var m = ScanViewer.model.createModel(), r = ScanViewer.reading.createReader(m.add);
            r.push(new TextEncoder().encode(arguments[0])); r.finish(true); m.refresh();
            var a = m.root.folders[0], b = a.folders[0];
            return [m.root.path, a.path, a.name, b.path, b.name, b.files[0].name, m.root.size];""", text)
        self.assertEqual(got, ["/r", "/r/a", "a", "/r/a/b", "b", "deep", 3])

    def test_a_repeated_visit_right_after_the_first_counts_once(self):
        # Two workers visiting /r/sub at once: the second run of its files
        # follows the first with no other folder's record between them.
        run = ('{"file":"/r/sub/a","parent":"/r/sub","totalSize":5}\n'
               '{"file":"/r/sub/b","parent":"/r/sub","totalSize":7}\n')
        text = run + run + '{"parent":"/r","subfolder":"/r/sub","totalSize":12}\n'
        got = js("""
            var m = ScanViewer.model.createModel(), r = ScanViewer.reading.createReader(m.add);
            r.push(new TextEncoder().encode(arguments[0])); r.finish(true); m.refresh();
            var sub = m.folders.get("/r/sub");
            return [sub.files.length, sub.size, sub.mismatch, m.root.size];""", text)
        self.assertEqual(got, [2, 12, False, 12])

    def test_lines_split_across_chunks_in_every_encoding(self):
        text = '{"file":"C:\\\\r\\\\名.txt","parent":"C:\\\\r","totalSize":5}\n{"status":"complete"}\n{"status":"complete"}\n'
        forms = {
            "utf-8": text.encode("utf-8"),
            "utf-8 bom": codecs.BOM_UTF8 + text.encode("utf-8"),
            "utf-16le bom crlf": codecs.BOM_UTF16_LE + text.replace("\n", "\r\n").encode("utf-16-le"),
        }
        for label, data in forms.items():
            for chunk in [1, 2, 3, 7, len(data)]:
                got = js("""
                    var recs = [], r = ScanViewer.reading.createReader(function (x) { recs.push(x); });
                    var bytes = new Uint8Array(arguments[0]);
                    for (var i = 0; i < bytes.length; i += arguments[1]) r.push(bytes.subarray(i, i + arguments[1]));
                    r.finish(true);
                    return {recs: recs.map(function (x) { return [x.kind, x.path || null, x.size === undefined ? null : x.size]; }),
                            unreadable: r.stats.unreadable, complete: r.stats.completeAtEnd};""", list(data), chunk)
                self.assertEqual(got["recs"], [["file", "C:\\r\\名.txt", 5], ["complete", None, None], ["complete", None, None]], (label, chunk))
                self.assertEqual((got["unreadable"], got["complete"]), (0, 2), (label, chunk))

    def test_sizes_beyond_two_to_the_53_stay_exact(self):
        text = ('{"file":"/r/a","parent":"/r","totalSize":18446744073709551615}\n'
                '{"file":"/r/b","parent":"/r","totalSize":1}\n')
        got = js("""
            var m = ScanViewer.model.createModel(), r = ScanViewer.reading.createReader(m.add);
            r.push(new TextEncoder().encode(arguments[0])); r.finish(true); m.refresh();
            var a = m.root.files[0];
            return [ScanViewer.format.bytes(a.size, a.exact), ScanViewer.format.bytes(m.root.size, m.root.exact)];""", text)
        self.assertEqual(got, ["18,446,744,073,709,551,615 bytes", "18,446,744,073,709,551,616 bytes"])


class NativeScans(unittest.TestCase):
    """Scans made by the native vorlith."""

    def test_areas_are_proportional_and_nested(self):
        root, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        load(scan)
        hits = hits_by_path()
        by_name = {os.path.basename(p): h for p, h in hits.items()}
        # The root's children fill the canvas in proportion to their sizes.
        area = js("var b = document.getElementById('map-box'); return b.clientWidth * b.clientHeight;")
        total = 2_000_000
        for name in ["a.bin", "b.txt", "c.log", "d.dat", "sub"]:
            h = by_name[name]
            self.assertAlmostEqual(h["w"] * h["h"] / area, h["size"] / total, delta=0.002, msg=name)
        # Inside a folder, its files share its inner area by size.
        e, f = by_name["e.bin"], by_name["f.txt"]
        self.assertAlmostEqual((e["w"] * e["h"]) / (f["w"] * f["h"]), 2.0, delta=0.02)
        # Every item lies inside the rectangle of the folder that holds it.
        for path, h in hits.items():
            parent = hits.get(h["parent"])
            if parent is None:
                continue
            self.assertGreaterEqual(h["x"], parent["x"] - 1e-6, path)
            self.assertGreaterEqual(h["y"], parent["y"] - 1e-6, path)
            self.assertLessEqual(h["x"] + h["w"], parent["x"] + parent["w"] + 1e-6, path)
            self.assertLessEqual(h["y"] + h["h"], parent["y"] + parent["h"] + 1e-6, path)
        self.assertIn(os.path.join(root, "sub", "deeper", "g.log"), hits)
        self.assertEqual(banners(), "")
        summary = driver.find_element(By.ID, "summary").text
        self.assertIn("2,000,000 bytes", summary)
        self.assertIn("7 files", summary)
        self.assertIn("3 folders", summary)

    def test_breadcrumb_of_a_deep_folder_shows_the_root_and_the_nearest_folders(self):
        # A chain of 40 folders with one file at the bottom.
        names = ["d%02d" % i for i in range(40)]
        paths = ["/r/" + "/".join(names[:i + 1]) for i in range(40)]
        lines = ['{"file":"%s/f","parent":"%s","totalSize":7}' % (paths[-1], paths[-1])]
        lines += ['{"subfolder":"%s","parent":"%s","totalSize":7}' % (p, p.rsplit("/", 1)[0])
                  for p in reversed(paths)]
        load(write("chain.jsonl", ("\n".join(lines) + '\n{"status":"complete"}\n{"status":"complete"}\n').encode()))
        js("var f = ScanViewer.page.state.model.root; while (f.folders.length) f = f.folders[0];"
           " ScanViewer.page.zoomTo(f);")
        settle()
        self.assertEqual(current_path(), paths[-1])
        crumbs = driver.find_elements(By.CSS_SELECTOR, "#breadcrumb button")
        self.assertEqual([b.text for b in crumbs], ["/r", "\u2026"] + names[-10:])
        self.assertEqual(crumbs[-1].get_attribute("title"), paths[-1])
        # The "…" goes to the nearest folder it stands for.
        self.assertIn("30 folders", crumbs[1].get_attribute("title"))
        crumbs[1].click()
        settle()
        self.assertEqual(current_path(), paths[29])
        self.assertEqual([b.text for b in driver.find_elements(By.CSS_SELECTOR, "#breadcrumb button")],
                         ["/r", "\u2026"] + names[20:30])

    def test_zoom_breadcrumb_and_keys(self):
        root, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        load(scan)
        sub = os.path.join(root, "sub")
        deeper = os.path.join(sub, "deeper")
        h = hits_by_path()[deeper]
        click_map_at(h["x"] + h["w"] / 2, h["y"] + h["h"] / 2)
        self.assertEqual(current_path(), deeper)
        crumbs = [b.text for b in driver.find_elements(By.CSS_SELECTOR, "#breadcrumb button")]
        self.assertEqual(crumbs, [root, "sub", "deeper"])
        # The zoomed view fills the canvas with the folder's own items.
        g = hits_by_path()[os.path.join(deeper, "g.log")]
        area = js("var b = document.getElementById('map-box'); return b.clientWidth * b.clientHeight;")
        self.assertAlmostEqual(g["w"] * g["h"], area, delta=1)
        driver.find_element(By.TAG_NAME, "body").send_keys(Keys.BACKSPACE)
        settle()
        self.assertEqual(current_path(), sub)
        ActionChains(driver).key_down(Keys.ALT).send_keys(Keys.ARROW_UP).key_up(Keys.ALT).perform()
        settle()
        self.assertEqual(current_path(), root)
        driver.find_element(By.TAG_NAME, "body").send_keys(Keys.BACKSPACE)
        settle()
        self.assertEqual(current_path(), root)  # nothing above the root
        # The list zooms too, and the breadcrumb leads back.
        row_for(sub).click()
        settle()
        self.assertEqual(current_path(), sub)
        driver.find_elements(By.CSS_SELECTOR, "#breadcrumb button")[0].click()
        settle()
        self.assertEqual(current_path(), root)

    def test_hover_shows_path_and_exact_size(self):
        root, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        load(scan)
        h = hits_by_path()[os.path.join(root, "a.bin")]
        canvas = driver.find_element(By.ID, "map")
        ActionChains(driver).move_to_element_with_offset(
            canvas, h["x"] + h["w"] / 2 - canvas.size["width"] / 2, h["y"] + h["h"] / 2 - canvas.size["height"] / 2).perform()
        tip = driver.find_element(By.ID, "tooltip")
        self.assertTrue(tip.is_displayed())
        self.assertIn(os.path.join(root, "a.bin"), tip.text)
        self.assertIn("400,000 bytes (391 KiB)", tip.text)

    def test_children_list_sorted_with_shares_and_counts(self):
        root, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        load(scan)
        rows = [[td.text for td in tr.find_elements(By.TAG_NAME, "td")]
                for tr in driver.find_elements(By.CSS_SELECTOR, "#children tr")[1:]]
        self.assertEqual([r[0] for r in rows], ["sub", "a.bin", "b.txt", "c.log", "d.dat", "empty"])
        self.assertEqual([r[2] for r in rows], ["50.0 %", "20.0 %", "15.0 %", "10.0 %", "5.00 %", "0.0 %"])
        self.assertEqual([r[3] for r in rows], ["3", "1", "1", "1", "1", "0"])
        largest = [tr.text for tr in driver.find_elements(By.CSS_SELECTOR, "#largest tr")[1:]]
        self.assertEqual(len(largest), 7)
        self.assertIn(os.path.join(root, "sub", "e.bin"), largest[0])
        exts = [[td.text for td in tr.find_elements(By.TAG_NAME, "td")] for tr in driver.find_elements(By.CSS_SELECTOR, "#extensions tr")[1:]]
        self.assertEqual(exts[0][:2], [".bin", "2"])
        self.assertEqual(exts[0][3], "50.0 %")

    def test_depth_two_shows_the_depth_zero_picture(self):
        layout = {"top.bin": 50_000, "a": {"f1": 1000, "b": {"f2": 2000, "c": {"f3": 3000, "d": {"f4": 4000}}}},
                  "e": {"f5": 5000, "g": {}}}
        _, scan0 = tree_and_scan("repeat", layout, 0)
        _, scan2 = tree_and_scan("repeat", layout, 2)
        with open(scan2, "rb") as f:
            self.assertEqual(f.read().count(b'f4"'), 4)  # the repeats are really there
        def picture():
            # The summary differs (repeats counted once) and may take another
            # line, so the picture is given one size for both.
            js("var b = document.getElementById('map-box'); b.style.flex = 'none'; b.style.height = '600px';")
            js("return new Promise(function (r) { requestAnimationFrame(function () { requestAnimationFrame(r); }); });")
            return js(SNAPSHOT), js(HITS)

        load(scan0)
        picture0 = picture()
        load(scan2)
        picture2 = picture()
        self.assertEqual(picture0, picture2)
        self.assertIn("counted once", driver.find_element(By.ID, "summary").text)
        self.assertEqual(banners(), "")

    def test_cut_short_scan_gives_the_banner(self):
        _, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        with open(scan, "rb") as f:
            data = f.read()
        for cut in [len(data) * 2 // 3, len(data) - len(b'{"status":"complete"}\n')]:
            load(write(f"cut-{cut}.jsonl", data[:cut]))
            self.assertIn("This is not a complete scan", banners())
            self.assertIsNotNone(js(SNAPSHOT))

    def test_unreadable_lines_are_counted_and_skipped(self):
        _, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        load(scan)
        clean = js(SNAPSHOT)
        with open(scan, "rb") as f:
            lines = f.read().split(b"\n")
        lines.insert(3, b'{"file":"broken')
        lines.insert(1, b"\xff\xfe not json at all")
        lines.insert(5, b'{"unknown":"record"}')
        load(write("garbled.jsonl", b"\n".join(lines)))
        self.assertIn("3 lines could not be read and were skipped", banners())
        self.assertNotIn("not a complete scan", banners())
        self.assertEqual(js(SNAPSHOT), clean)

    def test_mismatched_recorded_total_is_marked(self):
        root, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        sub = os.path.join(root, "sub")
        with open(scan, encoding="utf-8") as f:
            records = [json.loads(line) for line in f]
        for r in records:
            if r.get("subfolder") == sub:
                r["totalSize"] += 4096
        load(write("mismatch.jsonl", "".join(json.dumps(r, separators=(",", ":"), ensure_ascii=False) + "\n" for r in records).encode()))
        self.assertIn("recorded total differs", banners())
        self.assertEqual(js("return ScanViewer.page.state.model.folders.get(arguments[0]).mismatch;", sub), True)
        self.assertEqual(js("return ScanViewer.page.state.model.folders.get(arguments[0]).mismatch;", root), False)
        mark = row_for(sub).find_element(By.CSS_SELECTOR, ".mark-mismatch")
        self.assertIn("1,004,096 bytes", mark.get_attribute("title"))

    def test_odd_names_shown_as_they_are(self):
        root, scan = tree_and_scan("odd", fixtures.ODD_TREE | {"🦊 fox.md": 100_000})
        load(scan)
        names = [td.text for td in driver.find_elements(By.CSS_SELECTOR, "#children td.name")]
        for expected in ["名前", 'say "hi".txt', "back\\slash.txt", "tab\\tname.txt", "bad\ufffdbyte.bin", "🦊 fox.md"]:
            self.assertIn(expected, names)
        self.assertIn(os.path.join(root, "tab\tname.txt"), js(SNAPSHOT)["files"])
        row_for(os.path.join(root, "名前")).click()
        settle()
        self.assertEqual([b.text for b in driver.find_elements(By.CSS_SELECTOR, "#breadcrumb button")][-1], "名前")

    def test_following_a_growing_file(self):
        # The page re-reads a followed file every second; a stand-in for the
        # File System Access handle hands it the bytes written so far.
        _, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        load(scan)
        complete = js(SNAPSHOT)
        with open(scan, "rb") as f:
            data = f.read()
        first, second = len(data) // 3, len(data) * 2 // 3 + 5  # the second cut is inside a line
        driver.get(PAGE)
        js("""window.__bytes = new Uint8Array(arguments[0]);
              ScanViewer.page.follow({name: 'growing.jsonl', getFile: function () {
                return Promise.resolve(new File([window.__bytes], 'growing.jsonl')); }});""", list(data[:first]))

        def wait_for(condition):
            deadline = time.time() + 10
            while not js(condition):
                self.assertLess(time.time(), deadline, condition)
                time.sleep(0.1)

        wait_for(f"return ScanViewer.page.state.reader.stats.bytes === {first};")
        settle()
        self.assertIn("still being written", banners())
        files_then = len(js(SNAPSHOT)["files"])
        js("window.__bytes = new Uint8Array(arguments[0]);", list(data[:second]))
        wait_for(f"return ScanViewer.page.state.reader.stats.bytes === {second};")
        settle()
        self.assertGreater(len(js(SNAPSHOT)["files"]), files_then)
        js("window.__bytes = new Uint8Array(arguments[0]);", list(data))
        wait_for("return ScanViewer.page.state.phase === 'ready';")
        settle()
        self.assertEqual(js(SNAPSHOT), complete)
        self.assertEqual(banners(), "")
        self.assertEqual(js("return ScanViewer.page.state.reader.stats.unreadable;"), 0)

    def test_follow_button_only_where_a_file_can_be_followed(self):
        # Following needs the File System Access API: Chromium has it, Firefox
        # has not, and there the button stays hidden.
        driver.get(PAGE)
        picker = js("return typeof window.showOpenFilePicker === 'function';")
        self.assertEqual(picker, not FIREFOX)
        self.assertEqual(driver.find_element(By.ID, "follow-button").is_displayed(), picker)

    def test_a_gzip_compressed_scan_opens(self):
        _, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        load(scan)
        plain = js(SNAPSHOT)
        with open(scan, "rb") as f:
            packed = write("prop.jsonl.gz", gzip.compress(f.read()))
        load(packed)
        self.assertEqual(js(SNAPSHOT), plain)
        self.assertEqual(banners(), "")

    def test_a_dropped_file_is_read(self):
        root, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        with open(scan, "rb") as f:
            data = f.read()
        driver.get(PAGE)
        js("""var data = new DataTransfer();
              data.items.add(new File([new Uint8Array(arguments[0])], 'dropped.jsonl'));
              document.getElementById('map-box').dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));""",
           list(data))
        deadline = time.time() + 10
        while not js("return ScanViewer.page.state.loadMs !== null;"):
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        self.assertEqual(js(SNAPSHOT)["root"], root)
        self.assertEqual(driver.find_element(By.ID, "file-name").text, "dropped.jsonl")

    def test_empty_scan(self):
        root = os.path.join(work, "empty-root")
        os.makedirs(root, exist_ok=True)
        scan = fixtures.scan(NATIVE, root, 0, os.path.join(work, "empty.jsonl"))
        with open(scan, "rb") as f:
            self.assertEqual(f.read(), b'{"status":"complete"}\n' * 2)
        load(scan)
        self.assertEqual(banners(), "")
        self.assertIn("No files or folders", driver.find_element(By.ID, "summary").text)
        note = driver.find_element(By.ID, "empty-note")
        self.assertTrue(note.is_displayed())
        self.assertEqual(note.text, "This scan holds no files or folders.")
        # Neither an empty scan nor the empty page shows a list's heading
        # with nothing under it.
        self.assertEqual([h.text for h in driver.find_elements(By.CSS_SELECTOR, "aside h2") if h.is_displayed()], [])
        driver.get(PAGE)
        self.assertEqual([h.text for h in driver.find_elements(By.CSS_SELECTOR, "aside h2") if h.is_displayed()], [])

    def load_showcase(self):
        root, scan = tree_and_scan("me", fixtures.showcase_tree())
        # The picture shows the scan as if of /home/me rather than of a
        # temporary folder: the root's text is replaced in every record.
        with open(scan, "rb") as f:
            data = f.read().replace(json.dumps(root).encode()[1:-1], b"/home/me")
        load(write("home-me.jsonl", data))

    def test_find_screenshot(self):
        self.load_showcase()
        find("*.mp4 *.mkv *.iso")
        js("document.getElementById('find').blur();")  # no blinking caret in the picture
        hits = hits_by_path()
        self.assertEqual({h["path"].rsplit(".", 1)[1] for h in hits.values() if not h["folder"]}, {"mp4", "mkv", "iso"})
        clips = hits["/home/me/Videos/clips"]
        canvas = driver.find_element(By.ID, "map")
        ActionChains(driver).move_to_element_with_offset(
            canvas, clips["x"] + clips["w"] * 0.5 - canvas.size["width"] / 2, clips["y"] + 8 - canvas.size["height"] / 2).perform()
        self.assertTrue(driver.find_element(By.ID, "tooltip").is_displayed())
        save_screenshot(self, "viewer-find.png")

    def test_screenshot(self):
        self.load_showcase()
        iso = hits_by_path()["/home/me/Downloads/installer.iso"]
        canvas = driver.find_element(By.ID, "map")
        ActionChains(driver).move_to_element_with_offset(
            canvas, iso["x"] + iso["w"] * 0.6 - canvas.size["width"] / 2, iso["y"] + iso["h"] * 0.4 - canvas.size["height"] / 2).perform()
        self.assertTrue(driver.find_element(By.ID, "tooltip").is_displayed())
        # The picture is not blank: the canvas holds many colours.
        colours = js("""
            var c = document.getElementById('map'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, seen = new Set();
            for (var i = 0; i < d.length; i += 4 * 97) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
            return seen.size;""")
        self.assertGreater(colours, 12)
        save_screenshot(self, "viewer.png")


def find(text):
    """Types into the find box as a person would (a whole new text)."""
    box = driver.find_element(By.ID, "find")
    box.clear()
    if text:
        box.send_keys(text)
    else:
        js("document.getElementById('find').dispatchEvent(new Event('input'));")
    settle()


class Find(unittest.TestCase):
    """The find box on the proportion tree."""

    def test_patterns(self):
        driver.get(PAGE)
        names = ["report.PDF", "disk.iso", "disk.iso.part", "a.b", "ab", "x y.txt", "Ünïcode.TXT", "line\nbreak.iso"]
        cases = [
            ("iso", ["disk.iso", "disk.iso.part", "line\nbreak.iso"]),
            ("*.iso", ["disk.iso", "line\nbreak.iso"]),
            ("*.ISO *.pdf", ["report.PDF", "disk.iso", "line\nbreak.iso"]),
            ("?.?", ["a.b"]),
            ("a.b", ["a.b"]),  # a dot is a dot
            ('"x y"', ["x y.txt"]),
            ("ünï", ["Ünïcode.TXT"]),
            ("disk*", ["disk.iso", "disk.iso.part"]),
            ("*s*.*", ["disk.iso", "disk.iso.part"]),
            ("*", names),
            ("d*k.i?o ab", ["disk.iso", "ab"]),
            ("   ", None),
        ]
        # The names as files of one folder and of nested folders, found as
        # the page finds them: in the index of a scan.
        got = js("""
            var names = arguments[0], m = ScanViewer.model.createModel(), r = ScanViewer.reading.createReader(m.add), lines = [];
            names.forEach(function (n, i) {
              lines.push(JSON.stringify({file: "/r/" + n, parent: "/r", totalSize: i + 1}));
              lines.push(JSON.stringify({file: "/r/d" + i + "/" + n, parent: "/r/d" + i, totalSize: 100 * (i + 1)}));
            });
            r.push(new TextEncoder().encode(lines.join("\\n") + "\\n")); r.finish(true); m.refresh();
            var index = ScanViewer.find.index(m.root);
            return arguments[1].map(function (text) {
              var matcher = ScanViewer.find.compile(text);
              if (!matcher) return null;
              var result = ScanViewer.find.filter(index, matcher), found = [];
              (function walk(f) {
                f.files.forEach(function (x) { found.push(x.path); });
                f.folders.forEach(walk);
              })(result.root || ScanViewer.find.empty(m.root));
              return {found: found.sort(), files: result.files, bytes: result.bytes};
            });""", names, [c[0] for c in cases])
        for (text, expected), result in zip(cases, got):
            if expected is None:
                self.assertIsNone(result, text)
                continue
            paths = sorted(["/r/" + n for n in expected] + [f"/r/d{names.index(n)}/{n}" for n in expected])
            self.assertEqual(result["found"], paths, text)
            self.assertEqual(result["files"], 2 * len(expected), text)
            self.assertEqual(result["bytes"], sum(101 * (names.index(n) + 1) for n in expected), text)

    def test_a_find_keeps_the_nesting_and_clearing_restores(self):
        root, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        sub, deeper = os.path.join(root, "sub"), os.path.join(root, "sub", "deeper")
        load(scan)
        full = js(HITS)
        js("ScanViewer.page.zoomTo(ScanViewer.page.state.model.folders.get(arguments[0]));", sub)
        settle()
        full_sub = js(HITS)
        driver.find_elements(By.CSS_SELECTOR, "#breadcrumb button")[0].click()
        settle()

        find("LOG")
        hits = hits_by_path()
        self.assertEqual(sorted(hits), sorted([sub, deeper, os.path.join(root, "c.log"), os.path.join(deeper, "g.log")]))
        # Folders are sized by their matching bytes and still hold what matches.
        self.assertEqual(hits[sub]["size"], 100_000)
        g = hits[os.path.join(deeper, "g.log")]
        for outer in [hits[deeper], hits[sub]]:
            self.assertGreaterEqual(g["x"], outer["x"])
            self.assertLessEqual(g["x"] + g["w"], outer["x"] + outer["w"] + 1e-6)
            self.assertGreaterEqual(g["y"], outer["y"])
        c = hits[os.path.join(root, "c.log")]
        self.assertAlmostEqual(c["w"] * c["h"] / (hits[sub]["w"] * hits[sub]["h"]), 2, delta=0.05)
        rows = [[td.text for td in tr.find_elements(By.TAG_NAME, "td")] for tr in driver.find_elements(By.CSS_SELECTOR, "#children tr")[1:]]
        self.assertEqual([(r[0], r[2], r[3]) for r in rows], [("c.log", "66.7 %", "1"), ("sub", "33.3 %", "1")])
        self.assertEqual(driver.find_element(By.ID, "largest-title").text, "2 matching files below this folder, 293 KiB")
        self.assertEqual(len(driver.find_elements(By.CSS_SELECTOR, "#largest tr")[1:]), 2)
        self.assertIn("2 files match", driver.find_element(By.ID, "find-count").text)

        # Zoom, breadcrumb and hover work on the matches.
        click_map_at(hits[deeper]["x"] + hits[deeper]["w"] / 2, hits[deeper]["y"] + hits[deeper]["h"] / 2)
        self.assertEqual(current_path(), deeper)
        self.assertEqual([b.text for b in driver.find_elements(By.CSS_SELECTOR, "#breadcrumb button")], [root, "sub", "deeper"])
        driver.find_element(By.TAG_NAME, "body").send_keys(Keys.BACKSPACE)
        settle()
        self.assertEqual(current_path(), sub)
        h = hits_by_path()[deeper]
        canvas = driver.find_element(By.ID, "map")
        ActionChains(driver).move_to_element_with_offset(
            canvas, h["x"] + 5 - canvas.size["width"] / 2, h["y"] + 5 - canvas.size["height"] / 2).perform()
        self.assertIn("1 matching file", driver.find_element(By.ID, "tooltip").text)

        # Clearing the box gives back the full picture where the zoom is.
        find("")
        self.assertEqual(js(HITS), full_sub)
        self.assertEqual(driver.find_element(By.ID, "find-count").text, "")
        driver.find_elements(By.CSS_SELECTOR, "#breadcrumb button")[0].click()
        settle()
        self.assertEqual(js(HITS), full)

    def test_an_extension_row_fills_the_box(self):
        root, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        load(scan)
        rows = driver.find_elements(By.CSS_SELECTOR, "#extensions tr.pickable")
        rows[[r.text.split()[0] for r in rows].index(".bin")].click()
        settle()
        self.assertEqual(driver.find_element(By.ID, "find").get_attribute("value"), "*.bin")
        self.assertEqual(sorted(p for p, h in hits_by_path().items() if not h["folder"]),
                         [os.path.join(root, "a.bin"), os.path.join(root, "sub", "e.bin")])
        find("nothing-is-called-this")
        self.assertEqual(js(HITS), [])
        self.assertTrue(driver.find_element(By.ID, "empty-note").is_displayed())
        self.assertEqual(driver.find_element(By.ID, "find-count").text, "No file matches.")


class Keyboard(unittest.TestCase):
    """The picture worked from the keyboard alone."""

    HIGHLIGHT = """
        var s = ScanViewer.page.state, n = s.highlight;
        return {path: n ? (n.lump ? null : n.path) : null, live: document.getElementById('map-live').textContent,
                tip: document.getElementById('tooltip').hidden ? null : document.getElementById('tooltip').innerText,
                focused: document.activeElement === document.getElementById('map')};"""

    def press(self, key):
        ActionChains(driver).send_keys(key).perform()
        settle()
        return js(self.HIGHLIGHT)

    def test_the_focus_ring_shows_beside_a_highlight_at_the_edge(self):
        root, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        load(scan)
        driver.find_element(By.ID, "find").click()
        self.assertTrue(self.press(Keys.TAB)["focused"])
        # The largest item lies along the picture's top edge; above its
        # middle, in the rows around that edge, the ring's colour shows.
        h = hits_by_path()[os.path.join(root, "sub")]
        self.assertEqual(h["y"], 0)
        box = driver.find_element(By.ID, "map-box").rect
        accent = js("return getComputedStyle(document.documentElement).getPropertyValue('--accent').trim();")
        png = driver.get_screenshot_as_png()
        x = round(box["x"] + h["x"] + h["w"] / 2)
        colours = pixels_at(png, [[x, round(box["y"]) + dy] for dy in range(-6, 5)])
        self.assertIn([int(accent[i:i + 2], 16) for i in (1, 3, 5)], colours)

    def test_arrows_reach_every_item_and_enter_zooms(self):
        root, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        sub = os.path.join(root, "sub")
        load(scan)
        # Tab from the find box reaches the picture.
        driver.find_element(By.ID, "find").click()
        now = self.press(Keys.TAB)
        self.assertTrue(now["focused"], js("return document.activeElement.outerHTML.slice(0, 80);"))
        # The largest item is highlighted first, its text shown and spoken.
        self.assertEqual(now["path"], sub)
        self.assertIn(sub, now["live"])
        self.assertIn("1,000,000 bytes", now["live"])
        self.assertIn("Enter zooms in", now["tip"])
        # The highlight is drawn: the overlay holds the outline's pixels on the item's edge.
        h = hits_by_path()[sub]
        edge = js("""var c = document.getElementById('overlay'), d = c.getContext('2d').getImageData(
                       Math.round(arguments[0] + arguments[2] / 2), Math.round(arguments[1] + 3), 1, 1).data;
                     return d[3];""", h["x"], h["y"], h["w"])
        self.assertEqual(edge, 255)
        # Every move goes to an item that touches the one before on that side,
        # and every item of the view can be reached.
        arrows = {Keys.ARROW_RIGHT: (1, 0), Keys.ARROW_LEFT: (-1, 0), Keys.ARROW_DOWN: (0, 1), Keys.ARROW_UP: (0, -1)}
        tops = js("var h = ScanViewer.page.state.hits; return h.top.map(function (i) { var n = h.nodes[i]; return n.lump ? null : n.path; });")
        rects = hits_by_path()
        seen = {sub}
        frontier = [sub]
        while frontier:
            start = frontier.pop()
            for key, (dx, dy) in arrows.items():
                js("var s = ScanViewer.page.state, p = arguments[0];"
                   " s.highlight = s.model.folders.get(p) || s.hits.nodes.find(function (n) { return n.path === p; });", start)
                got = self.press(key)["path"]
                if got == start:
                    continue  # nothing on that side
                a, b = rects[start], rects[got]
                if dx:
                    self.assertAlmostEqual(b["x"] if dx > 0 else b["x"] + b["w"], a["x"] + a["w"] if dx > 0 else a["x"], delta=0.5)
                else:
                    self.assertAlmostEqual(b["y"] if dy > 0 else b["y"] + b["h"], a["y"] + a["h"] if dy > 0 else a["y"], delta=0.5)
                self.assertIn(got, self.press(Keys.NULL)["live"])
                if got not in seen:
                    seen.add(got)
                    frontier.append(got)
        self.assertEqual(seen, set(tops))
        # Enter zooms into the highlighted folder; Backspace comes back to it.
        js("var s = ScanViewer.page.state; s.highlight = s.model.folders.get(arguments[0]);", sub)
        self.press(Keys.ENTER)
        self.assertEqual(current_path(), sub)
        now = js(self.HIGHLIGHT)
        self.assertEqual(now["path"], os.path.join(sub, "e.bin"))
        self.assertIn("e.bin", now["live"])
        now = self.press(Keys.BACKSPACE)
        self.assertEqual(current_path(), root)
        self.assertEqual(now["path"], sub)
        # Enter on a file does nothing.
        js("var s = ScanViewer.page.state; s.highlight = s.model.folders.get(arguments[0]).files[0];", root)
        self.press(Keys.ENTER)
        self.assertEqual(current_path(), root)


# The contrast of every piece of text on the page with what lies behind it
# (its ancestors' backgrounds laid one over another), as WCAG 2 measures it.
# Returns the pieces below AA: 4.5 : 1, or 3 : 1 for large text.
LOW_CONTRAST = """
function rgba(c) {
  var p = c.match(/[\\d.]+/g).map(Number);
  return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
}
function over(top, under) {
  var a = top[3];
  return [0, 1, 2].map(function (i) { return top[i] * a + under[i] * (1 - a); }).concat([1]);
}
function lum(c) {
  var v = c.slice(0, 3).map(function (x) { x /= 255; return x <= 0.04045 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4); });
  return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
}
function behind(el) {
  var chain = [];
  for (var e = el; e; e = e.parentElement) chain.unshift(e);
  var bg = [255, 255, 255, 1];
  chain.forEach(function (e) { var c = rgba(getComputedStyle(e).backgroundColor); if (c[3] > 0) bg = over(c, bg); });
  return bg;
}
function check(el, colour, what, out) {
  var style = getComputedStyle(el), bg = behind(el), fg = over(rgba(colour), bg);
  var a = lum(fg), b = lum(bg), ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  var size = parseFloat(style.fontSize), bold = parseInt(style.fontWeight, 10) >= 700;
  var needed = size >= 24 || (bold && size >= 18.66) ? 3 : 4.5;
  if (ratio < needed) out.push(what + ": " + ratio.toFixed(2) + " (" + colour + " on rgb(" + bg.slice(0, 3).map(Math.round) + "))");
  return ratio;
}
var out = [], checked = 0;
Array.from(document.querySelectorAll("body *")).forEach(function (el) {
  if (!el.getClientRects().length || getComputedStyle(el).visibility !== "visible") return;
  var text = Array.from(el.childNodes).filter(function (n) { return n.nodeType === 3 && n.textContent.trim(); })
    .map(function (n) { return n.textContent.trim(); }).join(" ");
  if (el.tagName === "INPUT" && el.value) text = el.value;
  if (text) { check(el, getComputedStyle(el).color, el.tagName + " " + JSON.stringify(text.slice(0, 40)), out); checked++; }
  if (el.tagName === "INPUT" && el.placeholder && !el.value) {
    check(el, getComputedStyle(el, "::placeholder").color, "placeholder of #" + el.id, out); checked++;
  }
});
return {low: out, checked: checked};
"""


class Look(unittest.TestCase):
    """Text contrast in the light and the dark look, on the page and on the
    canvas."""

    def tearDown(self):
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})

    def look(self, scheme):
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
        return js("return matchMedia('(prefers-color-scheme: dark)').matches;")

    def test_text_meets_aa_in_both_looks(self):
        root, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        sub, deeper = os.path.join(root, "sub"), os.path.join(root, "sub", "deeper")
        # A scan that shows every banner and mark: a total that differs (red),
        # a folder without its record (orange), an unreadable line.
        with open(scan, encoding="utf-8") as f:
            records = [json.loads(line) for line in f]
        for r in records:
            if r.get("subfolder") == sub:
                r["totalSize"] += 4096
        records = [r for r in records if r.get("subfolder") != deeper]
        lines = [json.dumps(r, separators=(",", ":")) for r in records]
        lines.insert(1, '{"file":"broken')
        marked = write("marked.jsonl", ("\n".join(lines) + "\n").encode())
        for scheme, dark in [("light", False), ("dark", True)]:
            driver.get(PAGE)
            self.assertEqual(self.look(scheme), dark)
            states = {"empty page": js(LOW_CONTRAST)}
            driver.find_element(By.ID, "file-input").send_keys(marked)
            deadline = time.time() + 30
            while not js("return ScanViewer.page.state.loadMs !== null;"):
                self.assertLess(time.time(), deadline)
                time.sleep(0.05)
            settle()
            self.assertIn("recorded total differs", banners())
            self.assertIn("could not be read", banners())
            h = hits_by_path()[sub]
            canvas = driver.find_element(By.ID, "map")
            ActionChains(driver).move_to_element_with_offset(
                canvas, h["x"] + 5 - canvas.size["width"] / 2, h["y"] + 5 - canvas.size["height"] / 2).perform()
            states["loaded, hovering"] = js(LOW_CONTRAST)
            row_for(sub).click()
            settle()
            self.assertTrue(driver.find_elements(By.CSS_SELECTOR, "#children .mark-unfinished"))
            states["zoomed, marks"] = js(LOW_CONTRAST)
            find("log")
            states["find"] = js(LOW_CONTRAST)
            find("nothing-matches-this")
            states["find without matches"] = js(LOW_CONTRAST)
            for label, got in states.items():
                self.assertGreater(got["checked"], 3, (scheme, label))
                self.assertEqual(got["low"], [], (scheme, label))

    def test_labels_on_the_canvas_meet_aa(self):
        driver.get(PAGE)
        got = js("""
            var p = ScanViewer.palette, out = [];
            var fills = p.EXTENSIONS.concat([p.OTHER]).concat(Object.values(ScanViewer.compareView.COLOURS));
            fills.forEach(function (f) { out.push([f, p.contrast(f, p.textOn(f))]); });
            p.FRAMES.forEach(function (f) { out.push([f, p.contrast(f, p.HEADER_TEXT)]); });
            return out;""")
        self.assertGreater(len(got), 20)
        for fill, ratio in got:
            self.assertGreaterEqual(ratio, 4.5, fill)


class BadInput(unittest.TestCase):
    """Lines that are no record, loads that fail, loads replaced by others."""

    # Each is one line among good ones; none may cost more than itself.
    HOSTILE = [
        '{"file":"/h/o/over","parent":"/h/o","totalSize":1e400}',
        '{"file":"/h/o/big","parent":"/h/o","totalSize":18446744073709551616}',
        '{"file":"/h/o/big","parent":"/h/o","totalSize":99999999999999999999999}',
        '{"file":"/h/o/neg","parent":"/h/o","totalSize":-1}',
        '{"file":"/h/o/half","parent":"/h/o","totalSize":1.5}',
        '{"file":"/h/o/text","parent":"/h/o","totalSize":"5"}',
        '{"file":"/h/o/none","parent":"/h/o","totalSize":null}',
        '{"file":"/h/o/missing","parent":"/h/o"}',
        '{"file":7,"parent":"/h/o","totalSize":5}',
        '{"file":"/h/o/p","parent":["/h/o"],"totalSize":5}',
        '{"file":"/h/o/p","totalSize":5}',
        '{"parent":"/h","subfolder":"/h/o","totalSize":1e400}',
        '{"parent":"/h","subfolder":"/h/o","totalSize":-0.5}',
        '{"parent":"/h","subfolder":{"p":"/h/o"},"totalSize":5}',
        '{"progress":"50","status":"progress"}',
        '{"progress":1e400,"status":"progress"}',
        '{"status":"progress"}',
        '{"status":"done"}',
        '[{"status":"complete"}]',
        '"text"',
        '42',
        'null',
    ]

    def test_each_kind_of_hostile_line_is_no_record(self):
        got = js("return arguments[0].map(function (l) { return ScanViewer.reading.classify(l); });", self.HOSTILE)
        for line, record in zip(self.HOSTILE, got):
            self.assertIsNone(record, line)
        # The edges of the ranges are records.
        for line, kind, size in [
            ('{"file":"/h/a","parent":"/h","totalSize":0}', "file", 0),
            ('{"file":"/h/a","parent":"/h","totalSize":18446744073709551615}', "file", 18446744073709551615),
            ('{"parent":"/h","subfolder":"/h/a","totalSize":9007199254740993}', "folder", 9007199254740993),
            ('{"progress":0,"status":"progress"}', "progress", None),
        ]:
            record = js("var r = ScanViewer.reading.classify(arguments[0]);"
                        " return r && [r.kind, r.exact !== null && r.exact !== undefined ? r.exact.toString() : r.size];", line)
            self.assertEqual(record, [kind, str(size) if size and size > 2**53 else size], line)

    def test_hostile_lines_among_good_ones_lose_nothing_else(self):
        _, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        load(scan)
        clean = js(SNAPSHOT)
        with open(scan, "rb") as f:
            lines = f.read().split(b"\n")
        # Spread through the file, before its completion records.
        for i, line in enumerate(self.HOSTILE):
            lines.insert(1 + (i * 7) % (len(lines) - 3), line.encode())
        load(write("hostile.jsonl", b"\n".join(lines)))
        self.assertIn(f"{len(self.HOSTILE)} lines could not be read and were skipped", banners())
        self.assertEqual(js(SNAPSHOT), clean)
        self.assertTrue(driver.find_element(By.ID, "status").text.startswith("Read "))

    def test_a_failed_read_is_shown_and_ends_the_load(self):
        driver.get(PAGE)
        js("""var sent = false;
              ScanViewer.page.loadFile({name: 'gone.jsonl', size: 100, stream: function () {
                return new ReadableStream({pull: function (c) {
                  if (!sent) { sent = true; c.enqueue(new TextEncoder().encode('{"file":"/r/a","parent":"/r","totalSize":1}\\n')); }
                  else c.error(new Error('the disk went away')); }}); }});""")
        deadline = time.time() + 10
        while js("return ScanViewer.page.state.phase;") != "failed":
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        self.assertEqual(driver.find_element(By.ID, "status").text, "Could not read the file: Error: the disk went away")
        self.assertFalse(driver.find_element(By.ID, "progress").is_displayed())

    def test_a_failed_load_after_another_scan_shows_none_of_it(self):
        _, scan = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        load(scan)
        driver.find_element(By.ID, "find").send_keys("a")
        js("""ScanViewer.page.loadFile({name: 'broken.jsonl', size: 100, stream: function () {
                return new ReadableStream({pull: function (c) { c.error(new Error('unreadable')); }}); }});""")
        deadline = time.time() + 10
        while js("return ScanViewer.page.state.phase;") != "failed":
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        settle()
        self.assertEqual(driver.find_element(By.ID, "file-name").text, "broken.jsonl")
        for box in ["summary", "banners", "legend", "breadcrumb", "find-count", "side"]:
            self.assertEqual(driver.find_element(By.ID, box).text, "", box)
        self.assertEqual(js("return ScanViewer.page.state.hits.nodes.length;"), 0)
        self.assertTrue(driver.find_element(By.ID, "empty-note").is_displayed())

    def test_a_load_replaced_before_it_ends_leaves_no_trace(self):
        # The first load's file hands out its bytes only when the test says;
        # the second file is opened while the first is half read.
        _, first = tree_and_scan("prop", fixtures.PROPORTION_TREE)
        root2, second = tree_and_scan("odd", fixtures.ODD_TREE)
        load(second)
        expected = js(SNAPSHOT)
        with open(first, "rb") as f:
            data = f.read()
        driver.get(PAGE)
        js("""var data = new Uint8Array(arguments[0]), half = data.length >> 1;
              window.__cancelled = false; window.__pulls = 0;
              window.__release = null;
              ScanViewer.page.loadFile({name: 'slow.jsonl', size: data.length, stream: function () {
                return new ReadableStream({
                  pull: function (c) {
                    window.__pulls++;
                    if (window.__pulls === 1) { c.enqueue(data.slice(0, half)); return; }
                    return new Promise(function (r) { window.__release = r; }).then(function () {
                      c.enqueue(data.slice(half)); c.close(); });
                  },
                  cancel: function () { window.__cancelled = true; }
                }); }});""", list(data))
        deadline = time.time() + 10
        while not js("return window.__release !== null;"):
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        self.assertEqual(js("return ScanViewer.page.state.phase;"), "reading")
        driver.find_element(By.ID, "file-input").send_keys(second)
        while not js("return ScanViewer.page.state.loadMs !== null;"):
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        settle()
        page_text = driver.find_element(By.TAG_NAME, "body").text
        js("window.__release();")
        time.sleep(0.3)
        settle()
        self.assertTrue(js("return window.__cancelled;"))
        self.assertEqual(js(SNAPSHOT), expected)
        self.assertEqual(js(SNAPSHOT)["root"], root2)
        self.assertEqual(driver.find_element(By.TAG_NAME, "body").text, page_text)
        self.assertEqual(driver.find_element(By.ID, "file-name").text, os.path.basename(second))
        self.assertEqual(js("return ScanViewer.page.state.phase;"), "ready")


class WindowsScans(unittest.TestCase):
    """A scan by the Windows build under Wine, with Z:\\ paths, as saved by
    cmd.exe (bytes kept) and by Windows PowerShell 5 (UTF-16LE, BOM, CRLF)."""

    @classmethod
    def setUpClass(cls):
        subprocess.run(["wineserver", "-p"], check=False, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.root, _ = tree_and_scan("win", fixtures.PROPORTION_TREE | {"名前": {"写真.png": 5000}})
        cls.zroot = "Z:" + cls.root.replace("/", "\\")
        cls.scan = fixtures.scan(WINDOWS, cls.zroot, 1, os.path.join(work, "win.jsonl"), wine=True)
        with open(cls.scan, "rb") as f:
            cls.data = f.read()

    def test_windows_paths(self):
        self.assertIn(b"Z:\\\\", self.data)
        load(self.scan)
        snap = js(SNAPSHOT)
        self.assertEqual(snap["root"], self.zroot)
        self.assertEqual(snap["folders"][self.zroot]["size"], 2_005_000)
        self.assertEqual(snap["folders"][self.zroot + "\\sub\\deeper"]["name"], "deeper")
        self.assertIn(self.zroot + "\\名前\\写真.png", snap["files"])
        self.assertEqual(banners(), "")
        row_for(self.zroot + "\\sub").click()
        settle()
        self.assertEqual([b.text for b in driver.find_elements(By.CSS_SELECTOR, "#breadcrumb button")], [self.zroot, "sub"])

    def test_reencoded_scans_read_the_same(self):
        load(self.scan)
        expected = js(SNAPSHOT)
        text = self.data.decode("utf-8")
        forms = {
            "powershell5.jsonl": codecs.BOM_UTF16_LE + text.replace("\n", "\r\n").encode("utf-16-le"),
            "utf8-bom.jsonl": codecs.BOM_UTF8 + self.data,
        }
        for name, data in forms.items():
            load(write(name, data))
            self.assertEqual(js(SNAPSHOT), expected, name)
            self.assertEqual(banners(), "", name)

    def test_drive_relative_root(self):
        # vorlith D: 0 joins names straight after the drive: D:a.txt, D:sub\b.txt.
        lines = [
            {"file": "D:a.txt", "parent": "D:", "totalSize": 10},
            {"file": "D:sub\\b.txt", "parent": "D:sub", "totalSize": 20},
            {"parent": "D:", "subfolder": "D:sub", "totalSize": 20},
            {"status": "complete"}, {"status": "complete"},
        ]
        load(write("drive.jsonl", "".join(json.dumps(r, separators=(",", ":")) + "\n" for r in lines).encode()))
        snap = js(SNAPSHOT)
        self.assertEqual(snap["root"], "D:")
        self.assertEqual(snap["folders"]["D:sub"]["name"], "sub")
        self.assertEqual(snap["folders"]["D:"]["size"], 30)
        names = [td.text for td in driver.find_elements(By.CSS_SELECTOR, "#children td.name")]
        self.assertEqual(names, ["sub", "a.txt"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
