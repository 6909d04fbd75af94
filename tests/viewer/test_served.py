"""The page as spacemap serves it, in headless Chromium or Firefox: the start
screen, a scan that grows in the picture and completes, Stop, Rescan, the
compare with the last kept scan in one click, the kept scans of the start
screen, "Show in file manager" and "Copy path". The native spacemap runs a
vorlith of the test's own beside it, which passes the real vorlith's records
on at a pace the test sets, and finds on PATH a `gdbus` and an `xdg-open`
that record their arguments. Run through tests/viewer/run.sh."""

import json
import os
import shutil
import stat
import subprocess
import sys
import time
import unittest
import urllib.parse

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixtures  # noqa: E402
import test_viewer as tv  # noqa: E402  (the browser, the page, the scans)

setUpModule = tv.setUpModule
tearDownModule = tv.tearDownModule

REPO = tv.REPO
SPACEMAP = os.path.join(REPO, "build", "native", "bin", "spacemap")

# Passes the real vorlith's output on a line at a time, waiting the seconds
# that the file "delay" beside it holds after each; what the file "stderr"
# holds goes to standard error first, as vorlith's messages do. Ended, it
# ends the real vorlith with it.
PACED_VORLITH = """#!/usr/bin/python3
import os, signal, subprocess, sys, time
here = os.path.dirname(os.path.abspath(__file__))
def read(name, default):
    try:
        with open(os.path.join(here, name)) as f:
            return f.read()
    except OSError:
        return default
delay = float(read("delay", "0") or 0)
message = read("stderr", "")
child = subprocess.Popen([%r] + sys.argv[1:], stdout=subprocess.PIPE)
def end(*_):
    child.kill()
    os._exit(143)
signal.signal(signal.SIGTERM, end)
signal.signal(signal.SIGINT, end)
if message:
    sys.stderr.write(message)
    sys.stderr.flush()
for line in child.stdout:
    sys.stdout.buffer.write(line)
    sys.stdout.buffer.flush()
    if delay:
        time.sleep(delay)
sys.exit(child.wait())
"""

# A stand-in for a desktop program: appends its arguments to calls.jsonl.
RECORDER = """#!/usr/bin/python3
import json, os, sys
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "calls.jsonl"), "a") as f:
    f.write(json.dumps([os.path.basename(sys.argv[0])] + sys.argv[1:]) + "\\n")
"""

BEFORE = {"grows.bin": 100_000, "stays.txt": 50_000, "goes.log": 30_000,
          "Photos": {"a.jpg": 200_000, "b.jpg": 300_000}, "keep": {"inner": {"deep.dat": 70_000}}}


def js(script, *args):
    return tv.js(script, *args)


def wait_for(test, condition, timeout=30, *args):
    deadline = time.time() + timeout
    while not js(condition, *args):
        test.assertLess(time.time(), deadline, condition)
        time.sleep(0.05)


def executable(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


class Served(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = os.path.join(tv.work, "served")
        cls.bin = os.path.join(cls.home, "bin")
        os.makedirs(cls.bin)
        cls.root = os.path.join(cls.home, "home", "me")
        fixtures.make_tree(cls.root, fixtures.showcase_tree() | BEFORE)
        executable(os.path.join(cls.bin, "vorlith"), PACED_VORLITH % tv.NATIVE)
        for name in ["gdbus", "xdg-open"]:
            executable(os.path.join(cls.bin, name), RECORDER)
        env = dict(os.environ, PATH=cls.bin + os.pathsep + os.environ["PATH"],
                   XDG_DATA_HOME=os.path.join(cls.home, "data"), HOME=cls.home)
        # spacemap runs the vorlith installed beside it.
        shutil.copy(SPACEMAP, os.path.join(cls.bin, "spacemap"))
        command = [os.path.join(cls.bin, "spacemap"), "--no-browser",
                   "--data-folder", os.path.join(cls.home, "data", "disk-usage-toolkit")]
        cls.errors = open(os.path.join(cls.home, "server-errors.txt"), "w+")
        cls.server = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=cls.errors, text=True)
        cls.address = None
        deadline = time.time() + 30
        while time.time() < deadline and cls.address is None:
            line = cls.server.stdout.readline()
            if not line:
                break
            for word in line.split():
                if word.startswith("http://127.0.0.1:") and "secret=" in word:
                    cls.address = word
        if cls.address is None:
            cls.server.kill()
            cls.errors.seek(0)
            raise AssertionError("the server printed no address: " + cls.errors.read())
        cls.origin = cls.address.split("/?")[0]

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        try:
            cls.server.wait(10)
        except subprocess.TimeoutExpired:
            cls.server.kill()
        cls.errors.close()

    def setUp(self):
        self.pace(0)
        self.say("")

    def pace(self, seconds):
        with open(os.path.join(self.bin, "delay"), "w") as f:
            f.write(str(seconds))

    def say(self, text):
        with open(os.path.join(self.bin, "stderr"), "w") as f:
            f.write(text)

    def calls(self):
        try:
            with open(os.path.join(self.bin, "calls.jsonl")) as f:
                return [json.loads(line) for line in f]
        except OSError:
            return []

    def open_start(self):
        # The page before is marked, so that the wait below is for the new one
        # (a navigation through a redirect may report its end early).
        js("window.__before = true;")
        tv.driver.get(self.address)
        wait_for(self, "return !window.__before && !!window.ScanViewer && !!ScanViewer.state.served &&"
                       " !document.getElementById('start').hidden;")
        self.assertTrue(tv.driver.current_url.startswith(self.origin + "/"), tv.driver.current_url)
        self.assertNotIn("secret", tv.driver.current_url)

    def type_path(self, path):
        # Typed by the page's own script: a headless Firefox has been seen to
        # lose keys sent right after a page loaded.
        js("var box = document.getElementById('start-path'); box.focus(); box.value = arguments[0];"
           " box.dispatchEvent(new Event('input', {bubbles: true}));", path)
        tv.driver.find_element(By.CSS_SELECTOR, ".start-path button").click()

    def scan_from_start(self, path):
        self.type_path(path)
        wait_for(self, "return !!ScanViewer.state.scan && !!ScanViewer.state.scan.status;")
        return js("return ScanViewer.state.scan.id;")

    def wait_until_scanned(self):
        wait_for(self, "var s = ScanViewer.state; return s.phase === 'ready' && !!s.scan && !!s.scan.status"
                       " && !s.scan.status.running && s.loadMs !== null;")
        tv.settle()

    def files_shown(self):
        return js("var out = {}; ScanViewer.state.model.folders.forEach(function (f) {"
                  " f.files.forEach(function (x) { out[x.path] = x.size; }); }); return out;")

    def tree_files(self):
        out = {}
        for folder, _, names in os.walk(self.root):
            for name in names:
                out[os.path.join(folder, name)] = os.path.getsize(os.path.join(folder, name))
        return out

    def test_1_a_scan_grows_completes_and_compares_with_the_last_one(self):
        self.open_start()
        self.assertGreaterEqual(len(tv.driver.find_elements(By.CSS_SELECTOR, "#start-volumes button.volume")), 1)
        self.assertIn(self.home, tv.driver.find_element(By.ID, "start-home").text)
        # The picture grows while the scan runs: painted before the last record came.
        files = len(self.tree_files())
        self.pace(0.02)
        scan_id = self.scan_from_start(self.root)
        self.assertIn("#scan=" + scan_id, tv.driver.current_url)
        wait_for(self, "var s = ScanViewer.state; return s.phase === 'reading' && s.hits.nodes.length > 0;")
        tv.settle()
        self.assertTrue(tv.driver.find_element(By.ID, "scan-stop").is_displayed())
        self.assertRegex(tv.driver.find_element(By.ID, "scan-state").text, r"^Scanning .*: [1-9][\d,]* records?, ")
        self.assertIn("still being written", tv.banners())
        tv.save_screenshot(self, "spacemap-scan.png")
        self.pace(0)
        self.wait_until_scanned()
        self.assertEqual(self.files_shown(), self.tree_files())
        self.assertFalse(tv.driver.find_element(By.ID, "scan-stop").is_displayed())
        self.assertTrue(tv.driver.find_element(By.ID, "scan-state").text.startswith("Scanned " + self.root))
        self.assertEqual(tv.banners(), "")
        # A folder scan shows no blocks of the drive beside the picture.
        self.assertFalse(tv.driver.find_element(By.ID, "volume-strip").is_displayed())

        # The tree changes; Rescan, then the compare with the last scan in one click.
        with open(os.path.join(self.root, "grows.bin"), "r+b") as f:
            f.truncate(900_000)
        os.remove(os.path.join(self.root, "goes.log"))
        fixtures.make_tree(self.root, {"added.iso": 400_000})
        # Kept scans are told apart by their times, to the second.
        time.sleep(1.1)
        tv.driver.find_element(By.ID, "scan-rescan").click()
        wait_for(self, "return !!ScanViewer.state.scan && ScanViewer.state.scan.id !== arguments[0];", 30, scan_id)
        second = js("return ScanViewer.state.scan.id;")
        self.wait_until_scanned()
        self.assertEqual(self.files_shown(), self.tree_files())
        wait_for(self, "return !document.getElementById('scan-compare').hidden;")
        offer = tv.driver.find_element(By.ID, "scan-compare")
        self.assertRegex(offer.text, r"^Compare with the scan of \d{4}-\d\d-\d\d \d\d:\d\d$")
        offer.click()
        wait_for(self, "return !!ScanViewer.state.compare;")
        tv.settle()
        counts = js("return ScanViewer.state.compare.result.counts;")
        self.assertEqual((counts["grew"], counts["added"], counts["gone"], counts["unchanged"]), (1, 1, 1, files - 2))
        self.assertIn("Since the scan of", tv.driver.find_element(By.ID, "compare-summary").text)
        self.assertFalse(offer.is_displayed())
        tv.save_screenshot(self, "spacemap-compare.png")

        # A page loaded anew picks the scan up again from its address (only
        # the part after '#' would change without the blank page between),
        # and reads the completed scan whole: its figures, and the compare
        # offered again.
        tv.driver.get("about:blank")
        tv.driver.get(self.origin + "/#scan=" + second)
        self.wait_until_scanned()
        self.assertEqual(js("return ScanViewer.state.scan.id;"), second)
        self.assertEqual(self.files_shown(), self.tree_files())
        wait_for(self, "return !document.getElementById('scan-compare').hidden;")
        self.assertTrue(tv.driver.find_element(By.ID, "scan-state").text.startswith("Scanned " + self.root))

        # Back on the start screen, the two kept scans of the folder: either
        # opens, and the two ticked compare.
        tv.driver.find_element(By.ID, "scan-home").click()
        wait_for(self, "return !document.getElementById('start').hidden && "
                       "document.querySelectorAll('#start-history tr[data-id]').length >= 2;")
        rows = tv.driver.find_elements(By.CSS_SELECTOR, "#start-history tr[data-id]")
        texts = [r.text for r in rows[:2]]
        for text in texts:
            self.assertIn(self.root, text)
            self.assertRegex(text, r"\d{4}-\d\d-\d\d \d\d:\d\d")
        tv.settle()
        tv.save_screenshot(self, "spacemap-start.png")
        for row in rows[:2]:
            row.find_element(By.CSS_SELECTOR, "input[type=checkbox]").click()
        tv.driver.find_element(By.ID, "start-compare").click()
        wait_for(self, "return !!ScanViewer.state.compare && ScanViewer.state.phase === 'ready';")
        counts = js("return ScanViewer.state.compare.result.counts;")
        self.assertEqual((counts["grew"], counts["added"], counts["gone"]), (1, 1, 1))
        self.assertTrue(tv.driver.find_element(By.ID, "start").get_attribute("hidden") is not None)

    def test_2_stop_leaves_the_incomplete_scan_and_messages_reach_the_page(self):
        self.open_start()
        self.pace(0.3)
        self.say("vorlith: cannot list /somewhere/locked: Permission denied\n")
        self.scan_from_start(self.root)
        wait_for(self, "var s = ScanViewer.state; return s.phase === 'reading' && s.hits.nodes.length > 0;")
        wait_for(self, "return !document.getElementById('scan-messages').hidden;")
        self.assertIn("cannot list /somewhere/locked: Permission denied",
                      tv.driver.find_element(By.ID, "scan-messages").text)
        tv.driver.find_element(By.ID, "scan-stop").click()
        self.wait_until_scanned()
        self.assertTrue(tv.driver.find_element(By.ID, "scan-state").text.startswith("Stopped " + self.root))
        self.assertIn("This is not a complete scan", tv.banners())
        self.assertTrue(js("return ScanViewer.state.scan.status.stopped;"))
        self.assertTrue(tv.driver.find_element(By.ID, "scan-rescan").is_displayed())

    def test_3_a_path_that_is_no_folder_is_refused_on_the_start_screen(self):
        self.open_start()
        self.type_path(os.path.join(self.home, "no such folder"))
        wait_for(self, "return !document.getElementById('start-error').hidden;")
        self.assertIn("Could not start the scan", tv.driver.find_element(By.ID, "start-error").text)
        self.assertFalse(js("return document.getElementById('start').hidden;"))

    def menu_of_row(self, path):
        # The lists may be written again while the pointer goes to a row
        # (the history's news moves the header): the menu is asked again
        # until it is the row's own.
        for _ in range(5):
            ActionChains(tv.driver).context_click(tv.row_for(path)).perform()
            wait_for(self, "return !document.getElementById('item-menu').hidden;")
            menu = tv.driver.find_element(By.ID, "item-menu")
            if menu.find_element(By.CSS_SELECTOR, ".item-menu-path").text == path:
                return menu
            js("ScanViewer.itemMenu.close();")
            tv.settle()
        self.fail("the menu of " + path + " did not open")

    def test_4_show_in_file_manager_and_copy_path(self):
        self.open_start()
        self.scan_from_start(self.root)
        self.wait_until_scanned()
        photos = os.path.join(self.root, "Photos")
        self.assertEqual(js("return ScanViewer.page.state.current.path;"), self.root)
        menu = self.menu_of_row(photos)
        self.assertIn(photos, menu.text)
        show = tv.driver.find_element(By.ID, "item-show")
        self.assertEqual(show.text, "Show in file manager")
        before = len(self.calls())
        show.click()
        deadline = time.time() + 10
        while len(self.calls()) == before:
            self.assertLess(time.time(), deadline, "the file manager was not asked")
            time.sleep(0.05)
        call = self.calls()[-1]
        uri = "file://" + urllib.parse.quote(photos)
        if call[0] == "gdbus":
            self.assertIn("org.freedesktop.FileManager1.ShowItems", call)
            self.assertTrue(any(uri in arg for arg in call), call)
        else:
            self.assertEqual(call[0], "xdg-open")
        self.assertTrue(js("return document.getElementById('item-menu').hidden;"))
        # Copy path: through the clipboard interface, and where it is refused,
        # through the page's own selection.
        file_path = os.path.join(self.root, "stays.txt")
        js("window.__copied = []; navigator.clipboard.writeText = function (t) {"
           " window.__copied.push(t); return Promise.resolve(); };")
        self.menu_of_row(file_path)
        tv.driver.find_element(By.ID, "item-copy").click()
        wait_for(self, "return window.__copied.length === 1;")
        self.assertEqual(js("return window.__copied[0];"), file_path)
        js("navigator.clipboard.writeText = function () { return Promise.reject(new Error('denied')); };"
           "document.addEventListener('copy', function () { window.__copied.push(String(document.getSelection())"
           " || document.activeElement.value); });")
        self.menu_of_row(file_path)
        tv.driver.find_element(By.ID, "item-copy").click()
        wait_for(self, "return window.__copied.length === 2;")
        self.assertEqual(js("return window.__copied[1];"), file_path)
        self.assertIn("Copied the path", tv.driver.find_element(By.ID, "status").text)
        # The keyboard reaches the same menu from the picture's highlight.
        tv.driver.find_element(By.ID, "find").click()
        ActionChains(tv.driver).send_keys("\ue004").perform()  # Tab to the picture
        tv.settle()
        highlighted = js("return ScanViewer.state.highlight.path;")
        ActionChains(tv.driver).key_down("\ue008").send_keys("\ue03a").key_up("\ue008").perform()  # Shift+F10
        wait_for(self, "return !document.getElementById('item-menu').hidden;")
        self.assertIn(highlighted, tv.driver.find_element(By.ID, "item-menu").text)
        self.assertEqual(js("return document.activeElement.id;"), "item-show")

    def test_5_a_whole_drive_shows_its_free_and_unseen_space(self):
        self.open_start()
        self.scan_from_start(self.root)
        self.wait_until_scanned()
        # The scan's status as the server gives it for the root of a drive.
        total = js("return ScanViewer.state.model.root.size;") + 3_000_000
        # Every status the scan gets from now on says so (the server may still
        # send one as the page watches).
        js("var scan = ScanViewer.state.scan, status = scan.status, volume = {total: arguments[0], free: 1000000};"
           " Object.defineProperty(scan, 'status', {get: function () { return Object.assign({}, status, {volume: volume}); },"
           " set: function (s) { status = s; }}); ScanViewer.served.show();", total)
        strip = tv.driver.find_element(By.ID, "volume-strip")
        self.assertTrue(strip.is_displayed())
        blocks = [b.text.replace("\n", " ") for b in strip.find_elements(By.CSS_SELECTOR, ".volume-block")]
        self.assertEqual(blocks[1:], ["Used, not seen by the scan 1.91 MiB", "Free 977 KiB"])
        self.assertTrue(blocks[0].startswith("In the picture "))

    def test_6_pages_left_for_the_back_button_give_their_connections_back(self):
        # A browser opens only a few connections to one server at a time. A
        # page kept for the back button that still held its event stream
        # would take one of them for a minute, so that after a few pages left
        # behind, the next page's requests would wait that long (the page
        # itself included: the wait would be inside driver.get).
        for _ in range(8):
            began = time.time()
            self.open_start()
            self.assertLess(time.time() - began, 20, "a page waited for a connection")
            tv.driver.get("about:blank")
        self.open_start()
        tv.driver.get("about:blank")
        js("history.back();")
        wait_for(self, "var s = window.ScanViewer && ScanViewer.state;"
                       " return !!(s && s.served) && !document.getElementById('start').hidden;")
        # Back from the cache or loaded again, the page hears of the scans
        # that end and are kept on its event stream.
        kept = js("return ScanViewer.state.served.history.map(function (h) { return h.id; });")
        self.scan_from_start(self.root)
        self.wait_until_scanned()
        wait_for(self, "var before = arguments[0]; return ScanViewer.state.served.history.some("
                       "function (h) { return before.indexOf(h.id) < 0; });", 30, kept)
        # Left in the middle of a scan and come back to, the page reads the
        # scan again to its end.
        self.open_start()
        self.pace(0.01)
        scan = self.scan_from_start(self.root)
        wait_for(self, "var s = ScanViewer.state; return s.phase === 'reading' && s.hits.nodes.length > 0;")
        tv.driver.get("about:blank")
        js("history.back();")
        wait_for(self, "var s = window.ScanViewer && ScanViewer.state;"
                       " return !!(s && s.scan && s.scan.id === arguments[0]);", 30, scan)
        self.wait_until_scanned()
        self.assertEqual(self.files_shown(), self.tree_files())
        self.assertEqual(self.files_shown(), self.tree_files())


if __name__ == "__main__":
    unittest.main(verbosity=2)
