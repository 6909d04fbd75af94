"""The viewer with other tools' files (ncdu's and gdu's JSON export, both
ways), the list as CSV, and the compare with an earlier scan, in headless
Chromium or Firefox; on fixture trees scanned at test time by vorlith, ncdu
and gdu. Run through tests/viewer/run.sh."""

import csv
import io
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402
import test_viewer as tv  # noqa: E402  (the browser, the page, the scans)

setUpModule = tv.setUpModule
tearDownModule = tv.tearDownModule

NCDU_ENV = dict(os.environ, HOME="/tmp")
# Names that files hold and that each format must carry: CJK, quotes, a
# backslash, a tab, a byte that is not UTF-8, emoji, a comma.
FORMAT_TREE = fixtures.PROPORTION_TREE | fixtures.ODD_TREE | {"a, b.csv": 1234, "deep": {"x": {"y": {"z.bin": 77}}}}


def js(script, *args):
    return tv.js(script, *args)


def ncdu_export(root, out, *extra, as_nobody=False):
    cmd = ["ncdu", "--ignore-config", "-x", "-o", out, *extra, root]
    if as_nobody:
        cmd = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + cmd
    subprocess.run(cmd, env=NCDU_ENV, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    return out


def gdu_export(root, out):
    subprocess.run(["gdu", "-n", "-p", "-o", out, root], check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    return out


def export_totals(path):
    """Per folder path, the bytes of the files below it in an ncdu export, as
    ncdu totals them without folders' own sizes: each hard-linked inode
    once per folder, entries that are not regular files left out."""
    with open(path, "rb") as f:
        data = json.loads(f.read().decode("utf-8", "replace"))
    assert data[0] == 1, data[:3]
    totals = {}

    def walk(node, path, dev):
        # Returns the bytes of plain files below and the hard links below
        # ({(dev, inode): size}).
        dev = node[0].get("dev", dev)
        plain, links = 0, {}
        for item in node[1:]:
            if isinstance(item, list):
                sub_plain, sub_links = walk(item, path + "/" + item[0]["name"], dev)
                plain += sub_plain
                links.update(sub_links)
            elif not item.get("notreg") and "excluded" not in item:
                if item.get("hlnkc") and "ino" in item:
                    links[(item.get("dev", dev), item["ino"])] = item.get("asize", 0)
                else:
                    plain += item.get("asize", 0)
        totals[path] = plain + sum(links.values())
        return plain, links

    walk(data[3], data[3][0]["name"], 0)
    return totals


def gdu_top_level(path):
    """gdu's listing of an export's top level: {name: apparent bytes}."""
    out = subprocess.run(["gdu", "-f", path, "-n", "-p", "-a", "--no-prefix"], check=True, capture_output=True, timeout=60).stdout
    rows = {}
    for line in out.decode("utf-8", "replace").splitlines():
        fields = line.strip().split(None, 1)
        if not fields[0].isdigit():  # a flag such as "@" for a link
            fields = fields[1].split(None, 1)
        rows[fields[1]] = int(fields[0])
    return rows


def page_totals():
    return js("""var out = {}; ScanViewer.page.state.model.folders.forEach(function (f) { out[f.path] = f.size; }); return out;""")


def load_text(script_arg):
    """Reads bytes in the page with the reader that looks at the first bytes,
    into a model of its own; returns what a test needs of it."""
    return js("""
        var m = ScanViewer.model.createModel(), r = ScanViewer.sources.createReader(m.add), bytes = new Uint8Array(arguments[0]);
        var error = null;
        try {
          for (var i = 0; i < bytes.length; i += arguments[1]) r.push(bytes.subarray(i, i + arguments[1]));
          r.finish(true);
        } catch (e) { error = String(e.message); }
        m.refresh();
        var folders = {}; m.folders.forEach(function (f) { folders[f.path] = [f.size, f.fileCount, f.mismatch, f.unreadable, f.recorded === null]; });
        var s = r.stats;
        return {error: error, folders: folders, root: m.root ? m.root.path : null, complete: s.completeAtEnd, format: s.format || 'vorlith',
                program: s.program || null, notRegular: s.notRegular || 0, excluded: s.excluded || 0, unreadableFolders: s.unreadableFolders || 0,
                exact: m.root ? ScanViewer.format.bytes(m.root.size, m.root.exact) : null};""", list(script_arg[0]), script_arg[1])


def saved_by(button_id):
    """Clicks a save button and returns the bytes of the Blob it offers for
    download (the download itself is stopped)."""
    js("""window.__saved = [];
          if (!window.__createObjectURL) window.__createObjectURL = URL.createObjectURL;
          URL.createObjectURL = function (b) { window.__saved.push(b); return window.__createObjectURL.call(URL, b); };
          HTMLAnchorElement.prototype.click = function () {};""")
    tv.driver.find_element(By.ID, button_id).click()
    blob = tv.driver.execute_async_script("""var done = arguments[arguments.length - 1];
        if (window.__saved.length !== 1) { done(null); return; }
        window.__saved[0].arrayBuffer().then(function (b) { done({type: window.__saved[0].type, bytes: Array.from(new Uint8Array(b))}); });""")
    assert blob is not None, "no Blob was offered"
    return blob["type"], bytes(blob["bytes"])


def saved_ncdu():
    """The loaded scan as the page saves it for ncdu."""
    kind, data = saved_by("save-ncdu")
    assert kind == "application/json", kind
    return data


class OtherToolsFiles(unittest.TestCase):
    """ncdu's and gdu's exports opened in the page, and the page's save read
    by the real ncdu 1.18 and gdu."""

    @classmethod
    def setUpClass(cls):
        tv.driver.get(tv.PAGE)
        cls.root, cls.scan = tv.tree_and_scan("formats", FORMAT_TREE)
        cls.ncdu = ncdu_export(cls.root, os.path.join(tv.work, "formats.ncdu.json"))
        cls.gdu = gdu_export(cls.root, os.path.join(tv.work, "formats.gdu.json"))

    def test_exports_show_the_picture_of_a_vorlith_scan(self):
        tv.load(self.scan)
        expected = tv.js(tv.SNAPSHOT)
        for name, path in [("ncdu", self.ncdu), ("gdu", self.gdu)]:
            tv.load(path)
            self.assertEqual(tv.js(tv.SNAPSHOT), expected, name)
            self.assertEqual(tv.banners(), "", name)

    def test_saved_file_has_the_same_totals_in_ncdu_and_gdu(self):
        for source in [self.scan, self.ncdu]:
            tv.load(source)
            totals = page_totals()
            counts = js("""var out = {}; ScanViewer.page.state.model.folders.forEach(function (f) { out[f.path] = f.folderCount; }); return out;""")
            saved = tv.write("saved.json", saved_ncdu())
            self.assertEqual(export_totals(saved), totals, source)
            out = os.path.join(tv.work, "reexported.json")
            if os.path.exists(out):
                os.remove(out)
            subprocess.run(["ncdu", "--ignore-config", "-f", saved, "-o", out], env=NCDU_ENV, check=True, timeout=60,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.assertEqual(export_totals(out), totals, source)
            # gdu gives every folder 4096 bytes of its own.
            top = gdu_top_level(saved)
            for name, size in top.items():
                path = os.path.join(self.root, name.lstrip("/"))
                if name.startswith("/"):
                    self.assertEqual(size, totals[path] + 4096 * (counts[path] + 1), name)
            self.assertEqual(sum(top.values()), totals[self.root] + 4096 * counts[self.root], source)
            tv.load(saved)
            self.assertEqual(page_totals(), totals)

    def test_links_unreadable_and_excluded_entries_as_the_tools_mark_them(self):
        root = os.path.join(tv.work, "marks")
        shutil.rmtree(root, ignore_errors=True)
        fixtures.make_tree(root, {"a": {"big": 10_000, "b": {}}, "locked": {"in": 5}, "skipme": {"y": 7}, "top": 3})
        os.link(os.path.join(root, "a", "big"), os.path.join(root, "a", "b", "again"))
        os.link(os.path.join(root, "a", "big"), os.path.join(root, "twice"))
        os.symlink("top", os.path.join(root, "link"))
        os.mkfifo(os.path.join(root, "pipe"))
        os.chmod(os.path.join(root, "locked"), 0)
        os.chmod(tv.work, 0o755)
        try:
            ncdu = ncdu_export(root, os.path.join("/tmp", "viewer-marks.ncdu.json"), "--exclude", "skipme", as_nobody=True)
        finally:
            os.chmod(os.path.join(root, "locked"), 0o755)
        with open(ncdu, "rb") as f:
            data = f.read()
        os.remove(ncdu)
        self.assertIn(b'"read_error":true', data)
        self.assertIn(b'"hlnkc":true', data)
        for chunk in [1, 5, len(data)]:
            got = load_text((data, chunk))
            self.assertIsNone(got["error"])
            # The inode counts once in every folder that holds any of its links.
            f = got["folders"]
            self.assertEqual(f[root], [10_003, 4, False, False, True], chunk)
            self.assertEqual(f[root + "/a"], [10_000, 2, False, False, False], chunk)
            self.assertEqual(f[root + "/a/b"], [10_000, 1, False, False, False], chunk)
            self.assertEqual(f[root + "/locked"], [0, 0, False, True, False], chunk)
            self.assertNotIn(root + "/skipme", f)
            self.assertEqual((got["notRegular"], got["excluded"], got["unreadableFolders"], got["complete"]), (2, 1, 1, 2))
            self.assertEqual(got["program"], "ncdu 1.18")
        # Saved again, ncdu and gdu count the inode once too (gdu once in
        # all, where it first meets it; ncdu once in every folder).
        tv.load(tv.write("marks.ncdu.json", data))
        self.assertIn("1 folder could not be read when the scan was made", tv.banners())
        self.assertIn("ncdu 1.18's export", tv.driver.find_element(By.ID, "summary").text)
        saved = tv.write("marks-saved.json", saved_ncdu())
        self.assertEqual(export_totals(saved), {p: v[0] for p, v in got["folders"].items()})
        self.assertEqual(sum(gdu_top_level(saved).values()), 10_003 + 3 * 4096)

    def test_broken_and_cut_short_exports(self):
        with open(self.ncdu, "rb") as f:
            data = f.read()
        full = load_text((data, len(data)))
        cut = load_text((data[: len(data) * 2 // 3], 100))
        self.assertIsNone(cut["error"])
        self.assertEqual(cut["complete"], 0)
        self.assertEqual(cut["root"], self.root)
        self.assertLess(len(cut["folders"]), len(full["folders"]) + 1)
        # The folders still open where the file ends have no total of their own.
        self.assertTrue(any(v[4] for p, v in cut["folders"].items() if p != self.root))
        for text, message in [
            (b'[2,0,{"progname":"x"},[{"name":"/r"}]]', "format version 2"),
            (b'[1,0,{"progname":"x"},{"name":"/r"}]', "root folder"),
            (b'[1,0,{},[{"name":"/r"},{"name":"f","asize":-1}]]', "not a whole number"),
            (b'[1,0,{},[{"name":"/r"},{"name":"f","asize":1}]] [', "text after the end"),
            (b'[1,0,{},[{"name":"/r"},[]]]', "empty array"),
        ]:
            self.assertIn(message, load_text((text, 3))["error"], text)
        # An inode that is not a number marks no link, and is not written back.
        odd = b'[1,0,{},[{"name":"/r"},{"name":"a","asize":5,"hlnkc":true,"ino":"1}]"},{"name":"b","asize":5,"hlnkc":true,"ino":"1}]"}]]'
        self.assertEqual(load_text((odd, 7))["folders"], {"/r": [10, 2, False, False, True]})
        self.assertEqual(js("""var m = ScanViewer.model.createModel(), r = ScanViewer.sources.createReader(m.add);
            r.push(new TextEncoder().encode(arguments[0])); r.finish(true); m.refresh();
            return [m.root.size, JSON.parse(ScanViewer.ncdu.write(m, 0).join(''))[3].length];""", odd.decode()), [10, 3])
        # Sizes beyond 2^53 stay exact, and a name may hold brackets and quotes.
        big = b'[1,2,{},\n[{"name":"/r"},{"name":"a]\\"[{","asize":18446744073709551615},{"name":"b","asize":1}]]'
        self.assertEqual(load_text((big, 2))["exact"], "18,446,744,073,709,551,616 bytes")


class ListAsCsv(unittest.TestCase):
    """The list as CSV: RFC 4180 quoting, exact bytes, UTF-8."""

    NASTY = {
        "plain.txt": 1,
        "a,b.txt": 2,
        'say "hi".txt': 3,
        "line\nbreak.txt": 4,
        "cr\rreturn.txt": 5,
        "tab\there.txt": 6,
        " leading space": 7,
        "=1+1.xlsx": 8,
        "名前.txt": 9,
        "🦊.md": 10,
        b"bad\xffbyte": 11,
        "big": 12,
    }

    def test_nasty_names_quoted_and_exact(self):
        root, scan = tv.tree_and_scan("csv", self.NASTY)
        tv.load(scan)
        kind, data = saved_by("save-csv")
        self.assertEqual(kind, "text/csv;charset=utf-8")
        self.assertTrue(data.startswith(b"Name,Path,Kind,Size (bytes),Files\r\n"))
        self.assertTrue(data.endswith(b"\r\n"))
        self.assertIn(b'\r\n"say ""hi"".txt","' + root.encode() + b'/say ""hi"".txt",file,3,1\r\n', data)
        self.assertIn(b"\r\nplain.txt," + root.encode() + b"/plain.txt,file,1,1\r\n", data)
        self.assertIn(b"\r\ntab\there.txt,", data)  # a tab needs no quotes
        rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
        self.assertEqual(rows[0], ["Name", "Path", "Kind", "Size (bytes)", "Files"])
        expected = {(os.fsdecode(n) if isinstance(n, bytes) else n).replace("\udcff", "\ufffd"): s for n, s in self.NASTY.items()}
        got = {r[0]: r for r in rows[1:]}
        self.assertEqual(set(got), set(expected))
        for name, size in expected.items():
            self.assertEqual(got[name], [name, root + "/" + name, "file", str(size), "1"], name)
        big = js("""return ScanViewer.csv.listCsv([{name: 'x', path: '/x', isFolder: true, size: 2 ** 64, exact: 18446744073709551615n, files: 3}],
            function () { return {before: null, delta: 18446744073709551615n, status: 'new'}; });""")
        self.assertEqual(big, "Name,Path,Kind,Size (bytes),Files,Earlier size (bytes),Change (bytes),Change\r\n"
                              "x,/x,folder,18446744073709551615,3,,18446744073709551615,new\r\n")


class Compare(unittest.TestCase):
    """Two real scans of a tree changed between them."""

    BEFORE = {"grows.bin": 1000, "stays.txt": 500, "goes.log": 300, "Photos": {"a.jpg": 2000, "b.jpg": 3000},
              "keep": {"inner": {"deep.dat": 700}, "old.tmp": 50}}

    @classmethod
    def setUpClass(cls):
        tv.driver.get(tv.PAGE)
        cls.root = os.path.join(tv.work, "cmp")
        shutil.rmtree(cls.root, ignore_errors=True)
        fixtures.make_tree(cls.root, cls.BEFORE)
        w = tv.work
        cls.before = {"vorlith 0": fixtures.scan(tv.NATIVE, cls.root, 0, os.path.join(w, "cmp-before-d0.jsonl")),
                      "vorlith 2": fixtures.scan(tv.NATIVE, cls.root, 2, os.path.join(w, "cmp-before-d2.jsonl")),
                      "ncdu": ncdu_export(cls.root, os.path.join(w, "cmp-before.ncdu.json")),
                      "gdu": gdu_export(cls.root, os.path.join(w, "cmp-before.gdu.json"))}
        # The Windows build under Wine sees the same tree as Z:\..., and
        # compares names as Windows does.
        subprocess.run(["wineserver", "-p"], check=False, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.zroot = "Z:" + cls.root.replace("/", "\\")
        cls.windows_before = fixtures.scan(tv.WINDOWS, cls.zroot, 0, os.path.join(w, "cmp-before-win.jsonl"), wine=True)
        # Between the scans: one file grows, one is added, one removed, a
        # folder renamed in another case, a new folder.
        with open(os.path.join(cls.root, "grows.bin"), "r+b") as f:
            f.truncate(5000)
        fixtures.make_tree(cls.root, {"added.iso": 9000, "newdir": {"n1": 400, "n2": 100}})
        os.remove(os.path.join(cls.root, "goes.log"))
        os.rename(os.path.join(cls.root, "Photos"), os.path.join(cls.root, "photos"))
        with open(os.path.join(cls.root, "keep", "old.tmp"), "r+b") as f:
            f.truncate(10)
        cls.after = fixtures.scan(tv.NATIVE, cls.root, 0, os.path.join(w, "cmp-after.jsonl"))
        cls.windows_after = fixtures.scan(tv.WINDOWS, cls.zroot, 1, os.path.join(w, "cmp-after-win.jsonl"), wine=True)

    COMPARE = """
        function modelOf(bytes) {
          var m = ScanViewer.model.createModel(), r = ScanViewer.sources.createReader(m.add);
          r.push(new Uint8Array(bytes)); r.finish(true); m.refresh(); return m;
        }
        var now = modelOf(arguments[0]), then = modelOf(arguments[1]), c = ScanViewer.compare;
        var res = c.compare(now, then), status = {};
        now.folders.forEach(function (f) {
          status[f.path] = c.changeOf(f);
          f.files.forEach(function (x) { status[x.path] = c.changeOf(x); });
        });
        return {status: status, total: res.total.size, files: res.files, counts: res.counts, folded: res.caseInsensitive,
                gone: res.gone.map(function (g) { return [g.path, g.size, g.files, g.parent.path]; }),
                grew: c.grewMost(now.root, 10).map(function (f) { return [f.path, c.growth(f)]; }),
                newest: c.largestNew(now.root, 10).map(function (f) { return f.path; })};"""

    def read(self, path):
        with open(path, "rb") as f:
            return list(f.read())

    def test_posix_paths_match_exactly_in_every_form_of_the_earlier_scan(self):
        r = self.root
        after = self.read(self.after)
        expected_status = {
            r: "grew", r + "/grows.bin": "grew", r + "/stays.txt": "unchanged", r + "/added.iso": "new",
            r + "/photos": "new", r + "/photos/a.jpg": "new", r + "/photos/b.jpg": "new",
            r + "/newdir": "new", r + "/newdir/n1": "new", r + "/newdir/n2": "new",
            r + "/keep": "shrank", r + "/keep/old.tmp": "shrank", r + "/keep/inner": "unchanged", r + "/keep/inner/deep.dat": "unchanged",
        }
        for form, path in self.before.items():
            got = js(self.COMPARE, after, self.read(path))
            self.assertEqual(got["status"], expected_status, form)
            self.assertFalse(got["folded"])
            self.assertEqual(got["total"], 20_710 - 7_550, form)
            self.assertEqual(got["files"], 2, form)
            self.assertEqual(got["gone"], [[r + "/Photos", 5000, 2, r], [r + "/goes.log", 300, 1, r]], form)
            self.assertEqual(got["counts"], {"grew": 1, "shrank": 1, "added": 5, "gone": 3, "unchanged": 2}, form)
            self.assertEqual(got["grew"], [[r + "/photos", 5000], [r + "/newdir", 500]], form)
            self.assertEqual(got["newest"][:2], [r + "/added.iso", r + "/photos/b.jpg"], form)

    def test_windows_paths_match_without_regard_to_case(self):
        # Real scans by the Windows build (the later one at depth 1): the
        # folder renamed Photos -> photos is the same folder to Windows.
        got = js(self.COMPARE, self.read(self.windows_after), self.read(self.windows_before))
        w = self.zroot
        self.assertTrue(got["folded"])
        self.assertEqual(got["status"][w + "\\photos"], "unchanged")
        self.assertEqual(got["status"][w + "\\photos\\a.jpg"], "unchanged")
        self.assertEqual(got["gone"], [[w + "\\goes.log", 300, 1, w]])
        self.assertEqual(got["files"], 2)
        self.assertEqual(got["counts"], {"grew": 1, "shrank": 1, "added": 3, "gone": 1, "unchanged": 4})
        self.assertEqual(got["grew"], [[w + "\\newdir", 500]])
        cases = [("ABC", "abc"), ("Ä", "ä"), ("STRASSE", "straße"), ("İ", "i")]
        folds = js("return arguments[0].map(function (p) { return [ScanViewer.compare.foldWindows(p[0]), ScanViewer.compare.foldWindows(p[1])]; });", cases)
        self.assertEqual([a == b for a, b in folds], [True, True, False, False])

    def compared(self, path, drop=False):
        """Compares the loaded scan with an earlier one, chosen with the
        button or dropped on its target, and waits for the result."""
        if drop:
            with open(path, "rb") as f:
                data = list(f.read())
            js("""var data = new DataTransfer();
                  data.items.add(new File([new Uint8Array(arguments[0])], arguments[1]));
                  document.getElementById('compare-drop').dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));""",
               data, os.path.basename(path))
        else:
            tv.driver.find_element(By.ID, "compare-input").send_keys(path)
        deadline = time.time() + 20
        while not js("var s = ScanViewer.page.state; return !!s.compare && !s.comparing;"):
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        tv.settle()

    def column(self, table, index):
        return [r.find_elements(By.TAG_NAME, "td")[index].text for r in tv.driver.find_elements(By.CSS_SELECTOR, f"#{table} tr")[1:]]

    def test_compare_on_the_page(self):
        r = self.root
        tv.load(self.after)
        self.compared(self.before["vorlith 0"])
        summary = tv.driver.find_element(By.ID, "compare-summary").text
        self.assertIn("Since cmp-before-d0.jsonl: total +12.9 KiB (+13,160 bytes) · files +2", summary)
        self.assertIn("1 file grew, 1 shrank, 5 new, 3 gone, 2 unchanged", summary)
        self.assertEqual([s.text for s in tv.driver.find_elements(By.CSS_SELECTOR, "#legend span")][:5],
                         ["grew", "shrank", "new", "gone (listed beside: no area)", "unchanged"])
        # Each file's rectangle is painted in the colour of its change.
        colours = js("return ScanViewer.compareView.COLOURS;")
        hits = tv.hits_by_path()
        for path, status in [("added.iso", "new"), ("grows.bin", "grew"), ("stays.txt", "unchanged"), ("keep/old.tmp", "shrank")]:
            h = hits[r + "/" + path]
            pixel = js("""var d = document.getElementById('map').getContext('2d').getImageData(arguments[0], arguments[1], 1, 1).data;
                          return '#' + [d[0], d[1], d[2]].map(function (v) { return (v < 16 ? '0' : '') + v.toString(16); }).join('');""",
                       int(h["x"] + h["w"] / 2), int(h["y"] + h["h"] - min(3, h["h"] / 2)))
            self.assertEqual(pixel, colours[status], path)
        self.assertEqual(self.column("children", 4)[:3], ["new", "+3.91 KiB", "new"])  # by size: added.iso, grows.bin, photos
        tv.driver.find_element(By.CSS_SELECTOR, "#children th.sortable").click()
        tv.settle()
        names = [td.text for td in tv.driver.find_elements(By.CSS_SELECTOR, "#children td.name")]
        self.assertEqual(names[:3], ["added.iso", "photos", "grows.bin"])
        self.assertEqual(names[-1], "keep")
        self.assertEqual(self.column("grew-most", 2), [r + "/photos", r + "/newdir"])
        self.assertEqual(self.column("new-files", 1)[:2], [r + "/added.iso", r + "/photos/b.jpg"])
        self.assertEqual(self.column("gone", 2), [r + "/Photos", r + "/goes.log"])
        # The list saved while comparing says what changed.
        _, data = saved_by("save-csv")
        rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
        self.assertEqual(rows[0][-3:], ["Earlier size (bytes)", "Change (bytes)", "Change"])
        self.assertEqual({row[0]: row[-3:] for row in rows[1:]}["grows.bin"], ["1000", "4000", "grew"])
        # During a find the list holds the matches; their folders change as
        # the folders they mirror.
        js("var b = document.getElementById('find'); b.value = '*.jpg'; b.dispatchEvent(new Event('input'));")
        deadline = time.time() + 10
        while not js("var s = ScanViewer.page.state; return s.findText === '*.jpg' && !!s.find && s.shown !== s.current;"):
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        tv.settle()
        _, data = saved_by("save-csv")
        rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
        self.assertEqual([row[0] for row in rows[1:]], ["photos"])
        self.assertEqual(rows[1][3:], ["5000", "2", "", "5000", "new"])
        self.assertEqual(self.column("grew-most", 2), [r + "/photos", r + "/newdir"])
        js("var b = document.getElementById('find'); b.value = ''; b.dispatchEvent(new Event('input'));")
        # Another earlier scan, dropped, in ncdu's form: the same compare.
        self.compared(self.before["ncdu"], drop=True)
        self.assertIn("Since cmp-before.ncdu.json: total +12.9 KiB (+13,160 bytes) · files +2",
                      tv.driver.find_element(By.ID, "compare-summary").text)
        self.assertEqual(tv.js("return ScanViewer.page.state.fileName;"), "cmp-after.jsonl")
        # A new scan ends the compare.
        tv.load(self.after)
        self.assertFalse(tv.driver.find_element(By.ID, "compare-summary").is_displayed())
        self.assertFalse(tv.driver.find_element(By.ID, "gone").is_displayed())


class CompareScreenshot(unittest.TestCase):
    """The compare of two scans of a home folder, for the README (written to
    build/viewer/compare.png; tests/viewer/update_docs.sh copies it to docs/)."""

    def test_screenshot(self):
        root = os.path.join(tv.work, "me-compare")
        shutil.rmtree(root, ignore_errors=True)
        fixtures.make_tree(root, fixtures.showcase_tree())
        before = fixtures.scan(tv.NATIVE, root, 0, os.path.join(tv.work, "me-before.jsonl"))
        mib = 1 << 20
        # A month later: a new video and installer, the music grew an album,
        # a download and a year of pictures gone, the build folder larger.
        fixtures.make_tree(root, {"Videos": {"conference 2026.mp4": 1300 * mib},
                                  "Downloads": {"update.msi": 420 * mib},
                                  "Music": {"album 5": {f"track{i:03d}.flac": (20 + i) * mib for i in range(12)}},
                                  "projects": {"toolkit": {"build": {"toolkit-debug.exe": 160 * mib}}}})
        os.remove(os.path.join(root, "Downloads", "archive.zip"))
        shutil.rmtree(os.path.join(root, "Pictures", "2024"))
        with open(os.path.join(root, "Videos", "talk.mkv"), "r+b") as f:
            f.truncate(300 * mib)
        after = fixtures.scan(tv.NATIVE, root, 0, os.path.join(tv.work, "me-after.jsonl"))

        def as_home(path, name):
            with open(path, "rb") as f:
                return tv.write(name, f.read().replace(json.dumps(root).encode()[1:-1], b"/home/me"))

        tv.load(as_home(after, "scan-2026-02.jsonl"))
        tv.driver.find_element(By.ID, "compare-input").send_keys(as_home(before, "scan-2026-01.jsonl"))
        deadline = time.time() + 20
        while not js("return !!ScanViewer.page.state.compare;"):
            self.assertLess(time.time(), deadline)
            time.sleep(0.05)
        tv.settle()
        video = tv.hits_by_path()["/home/me/Videos/conference 2026.mp4"]
        canvas = tv.driver.find_element(By.ID, "map")
        ActionChains(tv.driver).move_to_element_with_offset(
            canvas, video["x"] + video["w"] * 0.5 - canvas.size["width"] / 2, video["y"] + video["h"] * 0.5 - canvas.size["height"] / 2).perform()
        self.assertIn("New since scan-2026-01.jsonl", tv.driver.find_element(By.ID, "tooltip").text)
        tv.save_screenshot(self, "compare.png")


if __name__ == "__main__":
    unittest.main(verbosity=2)
