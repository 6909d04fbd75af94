"""spacemap as its users and its attackers meet it: real requests over loopback.

Each test starts its own server with --no-browser and a data folder of its
own, reads the address it prints, and talks to it as the page would (with the
cookie and the page's own Origin) or as a hostile page or program would.
"""
import gzip
import http.client
import json
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import time
import unittest

import harness

ADDRESS = re.compile(rb"^http://127\.0\.0\.1:(\d+)/\?secret=([0-9a-f]{64})(&scan=([0-9A-Za-z-]+))?$")
# Under Wine every start and every scan takes longer.
SLOW = 4 if harness.WINDOWS else 1


def wait_for(condition, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    return condition()


class Spacemap:
    """One running spacemap: its process, port, secret and the first scan."""

    def __init__(self, args, program_dir=None):
        command, env = harness.command("spacemap", ["--no-browser"] + list(args))
        if program_dir:
            command = [os.path.join(program_dir, os.path.basename(harness.program("spacemap")))
                       if part == harness.program("spacemap") else part for part in command]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)
        line = self.process.stdout.readline().strip()
        match = ADDRESS.match(line)
        if not match:
            try:
                status = self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                status = "still running"
            raise AssertionError("no address printed: %r %r, exit status %s"
                                 % (line, self.process.stderr.read(), status))
        self.url = line.decode()
        self.port = int(match.group(1))
        self.secret = match.group(2).decode()
        self.first_scan = match.group(4).decode() if match.group(4) else None
        self.origin = "http://127.0.0.1:%d" % self.port

    def request(self, method, path, headers=None, body=None, timeout=30):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        all_headers = {"Host": "127.0.0.1:%d" % self.port}
        all_headers.update(headers or {})
        for name, value in all_headers.items():
            if value is not None:
                connection.putheader(name, value)
        if body is not None:
            connection.putheader("Content-Length", str(len(body)))
        connection.endheaders(body)
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response, data

    def page_headers(self):
        return {"Cookie": "spacemap=" + self.secret, "Origin": self.origin,
                "Content-Type": "application/json"}

    def api(self, path, body=None, expect=200):
        response, data = self.request("POST", path, self.page_headers(),
                                      json.dumps(body or {}).encode())
        if expect is not None and response.status != expect:
            raise AssertionError("%s: %d %r" % (path, response.status, data))
        if response.getheader("Content-Type", "").startswith("application/json"):
            return json.loads(data)
        return data

    def wait_scan(self, scan_id, timeout=60 * SLOW):
        status = wait_for(lambda: (lambda s: s if not s["running"] else None)(
            self.api("/api/scan/status", {"id": scan_id})), timeout)
        if not status:
            raise AssertionError("scan %s still running" % scan_id)
        # The kept flag follows the end, once the history is written.
        return wait_for(lambda: (lambda s: s if s["kept"] is not None else None)(
            self.api("/api/scan/status", {"id": scan_id})), timeout)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=60)
        self.process.stdout.close()
        self.process.stderr.close()


def raw_exchange(port, data, timeout=10):
    """Sends raw bytes and returns the status code of the answer (0: none)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as connection:
        connection.sendall(data)
        answer = b""
        try:
            while b"\r\n" not in answer:
                piece = connection.recv(4096)
                if not piece:
                    break
                answer += piece
        except (ConnectionResetError, socket.timeout):
            pass
    match = re.match(rb"HTTP/1\.1 (\d+)", answer)
    return int(match.group(1)) if match else 0


def records_of(data):
    """The records as a set, without the progress records, which depend on timing."""
    return set(line for line in data.decode("utf-8").split("\n")
               if line and '"status":"progress"' not in line)


class SpacemapTest(harness.FixtureTestCase):
    def setUp(self):
        super().setUp()
        self.data = os.path.join(self.tmp, "data")
        os.makedirs(self.data)
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.close()
        super().tearDown()

    def start(self, *args, data=None, program_dir=None):
        server = Spacemap(["--data-folder", harness.arg_path(data or self.data)] + list(args),
                          program_dir)
        self.servers.append(server)
        return server

    def tree(self, name="tree", layout=None):
        root = os.path.join(self.tmp, name)
        harness.make_tree(root, layout or {"a.txt": 10, "sub": {"b.bin": 300, "deep": {"c": 7}},
                                           "empty": {}})
        return root

    def scan(self, server, root):
        return server.api("/api/scan", {"path": harness.arg_path(root)})["id"]

    def direct_records(self, root):
        result = harness.run("vorlith", [harness.arg_path(root), "0"])
        self.assertEqual(result.returncode, 0, result.stderr)
        return records_of(result.stdout)

    # --- the safety of a local server -----------------------------------

    def test_requests_that_are_not_the_pages_own_are_refused(self):
        server = self.start()
        root = self.tree()
        scan_id = self.scan(server, root)
        server.wait_scan(scan_id)
        cookie = "spacemap=" + server.secret
        own_host = "127.0.0.1:%d" % server.port
        page = {"Cookie": cookie, "Origin": server.origin, "Content-Type": "application/json"}
        scans_before = len(server.api("/api/state")["scans"])
        cases = [
            ("no secret", "GET", "/", {}, None, 403),
            ("no secret, a file", "GET", "/index.html", {}, None, 403),
            ("no secret, the API", "POST", "/api/state", {"Origin": server.origin}, b"{}", 403),
            ("wrong secret", "GET", "/?secret=" + "0" * 64, {}, None, 403),
            ("wrong secret beside the cookie", "GET", "/?secret=" + "0" * 64, {"Cookie": cookie}, None, 403),
            ("wrong cookie", "GET", "/index.html", {"Cookie": "spacemap=" + "0" * 64}, None, 403),
            ("short secret", "GET", "/?secret=" + server.secret[:32], {}, None, 403),
            ("right secret, foreign Host", "GET", "/?secret=" + server.secret,
             {"Host": "evil.example:%d" % server.port}, None, 403),
            ("cookie, foreign Host (DNS rebinding)", "GET", "/index.html",
             {"Host": "evil.example:%d" % server.port, "Cookie": cookie}, None, 403),
            ("cookie, other port in Host", "GET", "/index.html",
             {"Host": "127.0.0.1:%d" % (server.port + 1), "Cookie": cookie}, None, 403),
            ("cross-origin POST", "POST", "/api/scan",
             dict(page, Origin="http://evil.example"), json.dumps({"path": harness.arg_path(root)}).encode(), 403),
            ("POST without Origin", "POST", "/api/scan", dict(page, Origin=None),
             json.dumps({"path": harness.arg_path(root)}).encode(), 403),
            ("POST with Origin null", "POST", "/api/state", dict(page, Origin="null"), b"{}", 403),
            ("a GET that tries to start a scan", "GET",
             "/api/scan?path=" + harness.arg_path(root), {"Cookie": cookie}, None, (403, 405)),
            ("a preflight", "OPTIONS", "/api/scan",
             {"Cookie": cookie, "Origin": "http://evil.example", "Access-Control-Request-Method": "POST"},
             None, (403, 405)),
            ("dot segments", "GET", "/../CMakeLists.txt", {"Cookie": cookie}, None, 404),
            ("dot segments in a file's place", "GET", "/viewer/../index.html", {"Cookie": cookie}, None, 404),
            ("encoded dot segments", "GET", "/%2e%2e/%2e%2e/etc/passwd", {"Cookie": cookie}, None, 404),
            ("encoded slashes", "GET", "/..%2f..%2fCMakeLists.txt", {"Cookie": cookie}, None, 404),
            ("encoded backslashes", "GET", "/..%5c..%5cCMakeLists.txt", {"Cookie": cookie}, None, 404),
            ("doubly encoded", "GET", "/%252e%252e/CMakeLists.txt", {"Cookie": cookie}, None, 404),
            ("a file that is not the page's", "GET", "/CMakeLists.txt", {"Cookie": cookie}, None, 404),
            ("an unknown API path", "POST", "/api/../api/state", page, b"{}", 404),
            ("a body that is not JSON", "POST", "/api/scan", page, b"path=/", 400),
            ("oversized body", "POST", "/api/scan", page, b"{\"path\":\"" + b"x" * 100000 + b"\"}", 413),
            ("oversized header", "GET", "/index.html", {"Cookie": cookie, "X-Fill": "y" * 20000}, None, 431),
            ("the page", "GET", "/", {"Cookie": cookie}, None, 200),
            ("the page's script", "GET", "/page.js", {"Cookie": cookie}, None, 200),
            ("the state", "POST", "/api/state", page, b"{}", 200),
        ]
        for name, method, path, headers, body, expected in cases:
            with self.subTest(name):
                headers = dict({"Host": own_host}, **headers)
                try:
                    response, data = server.request(method, path, headers, body)
                    status = response.status
                except (ConnectionResetError, BrokenPipeError, http.client.RemoteDisconnected):
                    # The server may close at once after refusing a large request.
                    status = raw_exchange(server.port, self.raw(method, path, headers, body))
                    response = None
                self.assertIn(status, expected if isinstance(expected, tuple) else (expected,))
                if response is None:
                    continue
                names = {name.lower() for name, _ in response.getheaders()}
                self.assertFalse(any(n.startswith("access-control-") for n in names), names)
                self.assertEqual(response.getheader("Content-Security-Policy"),
                                 "default-src 'self'; frame-ancestors 'none'")
                self.assertEqual(response.getheader("X-Content-Type-Options"), "nosniff")
                self.assertEqual(response.getheader("Referrer-Policy"), "no-referrer")
                if status == 200 and method == "GET":
                    self.assertNotEqual(response.getheader("Cache-Control"), "no-store")
                else:
                    self.assertEqual(response.getheader("Cache-Control"), "no-store")
        self.assertEqual(len(server.api("/api/state")["scans"]), scans_before)

    @staticmethod
    def raw(method, path, headers, body):
        lines = ["%s %s HTTP/1.1" % (method, path)] + ["%s: %s" % (k, v) for k, v in headers.items() if v]
        if body is not None:
            lines.append("Content-Length: %d" % len(body))
        return ("\r\n".join(lines) + "\r\n\r\n").encode() + (body or b"")

    def test_the_secret_is_exchanged_for_a_cookie_and_leaves_the_address(self):
        server = self.start()
        response, _ = server.request("GET", "/?secret=%s&scan=7" % server.secret)
        self.assertEqual(response.status, 303)
        self.assertEqual(response.getheader("Location"), "/#scan=7")
        cookie = response.getheader("Set-Cookie")
        self.assertEqual(cookie, "spacemap=%s; HttpOnly; SameSite=Strict; Path=/" % server.secret)
        response, data = server.request("GET", "/", {"Cookie": cookie.split(";")[0]})
        self.assertEqual(response.status, 200)
        self.assertIn(b"<html", data.lower())

    def test_a_flood_of_idle_and_slow_connections_leaves_the_page_served(self):
        server = self.start()
        idle = []
        try:
            for _ in range(200):
                idle.append(socket.create_connection(("127.0.0.1", server.port), timeout=10))
            # A header dripped a byte at a time is cut off within seconds.
            slow = socket.create_connection(("127.0.0.1", server.port), timeout=10)
            idle.append(slow)
            slow.sendall(b"GET / HTTP/1.1\r\n")
            started = time.monotonic()
            response, data = server.request("GET", "/", {"Cookie": "spacemap=" + server.secret},
                                            timeout=10)
            self.assertEqual(response.status, 200)
            self.assertLess(time.monotonic() - started, 5)
            closed = False
            try:
                while time.monotonic() - started < 20:
                    slow.sendall(b"X")
                    time.sleep(0.5)
                    slow.settimeout(0.01)
                    try:
                        if slow.recv(1024) == b"":
                            closed = True
                            break
                    except socket.timeout:
                        pass
                    except ConnectionResetError:
                        closed = True
                        break
            except (BrokenPipeError, ConnectionResetError):
                closed = True
            self.assertTrue(closed, "a dripped header was not cut off")
            self.assertLess(time.monotonic() - started, 15)
        finally:
            for connection in idle:
                connection.close()

    # --- scans ------------------------------------------------------------

    def test_a_scans_records_are_vorliths_and_a_second_reader_gets_them_all(self):
        server = self.start()
        # Blanks, quotes, non-ASCII names and (as typed) a trailing separator.
        root = self.tree('a b "q" \u00e9\u6f22' if harness.NATIVE else "a b \u00e9\u6f22")
        typed = harness.arg_path(root) + harness.SEP
        started = server.api("/api/scan", {"path": typed})
        scan_id = started["id"]
        first = server.api("/api/scan/records", {"id": scan_id})
        status = server.wait_scan(scan_id)
        second = server.api("/api/scan/records", {"id": scan_id})
        result = harness.run("vorlith", [typed, "0"])
        expected = records_of(result.stdout)
        self.assertEqual(records_of(first), expected)
        self.assertEqual(second, first)
        self.assertEqual(status["root"], typed)
        # The answer that starts a scan is its status, as the page needs it.
        self.assertEqual((started["root"], started["stopped"]), (typed, False))
        self.assertEqual(status["exitStatus"], 0)
        self.assertEqual(status["records"], len(first.splitlines()))
        self.assertEqual(status["bytes"], len(first))
        self.assertIsNone(status["volume"])

    def test_a_folder_that_does_not_exist_is_refused_with_the_reason(self):
        server = self.start()
        reply = server.api("/api/scan", {"path": harness.arg_path(os.path.join(self.tmp, "none"))},
                           expect=400)
        self.assertIn("does not exist", reply["error"])

    def test_show_is_refused_outside_the_scanned_roots(self):
        server = self.start()
        root = self.tree()
        server.wait_scan(self.scan(server, root))
        for path in [os.path.dirname(root), os.path.join(root, "..", "x"), os.path.join(self.tmp, "tree2")]:
            with self.subTest(path):
                reply = server.api("/api/show", {"path": harness.arg_path(path)}, expect=403)
                self.assertIn("error", reply)

    # --- stop and the end of the server -----------------------------------

    def slow_server(self, *args):
        """A server whose vorlith writes its records slowly: natively a stand-in
        beside a copy of spacemap that writes some records and then waits, with
        its process id in a file; under Wine the real vorlith on a large tree."""
        if harness.WINDOWS:
            root = os.path.join(self.tmp, "big")
            for d in range(40):
                folder = os.path.join(root, "d%02d" % d)
                os.makedirs(folder)
                for f in range(500):
                    open(os.path.join(folder, "f%03d" % f), "w").close()
            return self.start(*args), root, None
        programs = os.path.join(self.tmp, "programs")
        os.makedirs(programs)
        shutil.copy(harness.program("spacemap"), programs)
        pid_file = os.path.join(self.tmp, "stand-in.pid")
        stand_in = os.path.join(programs, "vorlith")
        with open(stand_in, "w") as f:
            f.write("#!%s\nimport os, sys, time\n" % sys.executable
                    + "open(%r, 'w').write(str(os.getpid()))\n" % pid_file
                    + "print('Error visiting directory x: denied', file=sys.stderr, flush=True)\n"
                    + "for i in range(100000):\n"
                    + "    print('{\"file\":\"x/f%d\",\"parent\":\"x\",\"totalSize\":1}' % i, flush=True)\n"
                    + "    time.sleep(0.01)\n")
        os.chmod(stand_in, 0o755)
        return self.start(*args, program_dir=programs), self.tree(), pid_file

    def vorlith_gone(self, root, pid_file):
        if pid_file:
            with open(pid_file) as f:
                pid = int(f.read())
            return wait_for(lambda: not os.path.exists("/proc/%d" % pid)
                            or open("/proc/%d/stat" % pid).read().split()[2] == "Z", 10)
        marker = os.path.basename(self.tmp)
        def none_left():
            listing = subprocess.run(["ps", "-eo", "args"], stdout=subprocess.PIPE, text=True).stdout
            return not any("vorlith" in line and marker in line for line in listing.splitlines())
        return wait_for(none_left, 30)

    def test_stop_ends_the_child_and_keeps_nothing(self):
        server, root, pid_file = self.slow_server()
        scan_id = self.scan(server, root)
        wait_for(lambda: server.api("/api/scan/status", {"id": scan_id})["records"] > 0, 30 * SLOW)
        status = server.api("/api/scan/stop", {"id": scan_id})
        self.assertFalse(status["running"])
        self.assertTrue(status["stopped"])
        if pid_file:
            # What the child wrote on standard error is the scan's message.
            self.assertIn("Error visiting directory x: denied", status["messages"])
        self.assertTrue(self.vorlith_gone(root, pid_file), "vorlith still runs")
        status = server.wait_scan(scan_id)
        self.assertFalse(status["kept"])
        self.assertEqual(server.api("/api/state")["history"], [])
        # The records written before the stop are still served, whole lines.
        data = server.api("/api/scan/records", {"id": scan_id})
        self.assertGreater(len(data), 0)

    def test_the_server_ends_after_its_last_page_and_its_scan_with_it(self):
        server, root, pid_file = self.slow_server()
        events = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
        events.request("POST", "/api/events", b"{}", server.page_headers())
        response = events.getresponse()
        self.assertEqual(response.status, 200)
        self.assertEqual(json.loads(response.readline()), {"type": "hello"})
        self.scan(server, root)
        scan_event = json.loads(response.readline())
        self.assertEqual(scan_event["type"], "scan")
        events.close()
        closed = time.monotonic()
        server.process.wait(timeout=60 * SLOW)
        waited = time.monotonic() - closed
        self.assertGreater(waited, 15)
        self.assertEqual(server.process.returncode, 0)
        self.assertTrue(self.vorlith_gone(root, pid_file), "vorlith outlived the server")
        self.assertFalse(os.path.exists(os.path.join(self.data, "server.json")))

    def test_ctrl_c_ends_the_server_and_its_scan(self):
        if harness.WINDOWS:
            self.skipTest("Wine hands no console Ctrl+C to a program started from Python")
        server, root, pid_file = self.slow_server()
        self.scan(server, root)
        wait_for(lambda: os.path.exists(pid_file), 10)
        server.process.send_signal(signal.SIGINT)
        self.assertEqual(server.process.wait(timeout=30), 0)
        self.assertTrue(self.vorlith_gone(root, pid_file), "vorlith outlived the server")
        self.assertFalse(os.path.exists(os.path.join(self.data, "server.json")))

    # --- a second start ---------------------------------------------------

    def test_a_second_start_hands_its_folder_over_and_a_stale_address_is_replaced(self):
        first = self.start()
        root = self.tree()
        command, env = harness.command("spacemap", ["--no-browser", "--data-folder",
                                                    harness.arg_path(self.data), harness.arg_path(root)])
        second = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                timeout=60 * SLOW)
        self.assertEqual(second.returncode, 0, second.stderr)
        match = ADDRESS.match(second.stdout.strip())
        self.assertIsNotNone(match, second.stdout)
        self.assertEqual(int(match.group(1)), first.port)
        handed = match.group(4).decode()
        status = first.wait_scan(handed)
        self.assertEqual(status["root"], harness.arg_path(root))

        first.process.kill()
        first.process.wait()
        third = self.start()
        self.assertNotEqual(third.url, first.url)
        with open(os.path.join(self.data, "server.json")) as f:
            self.assertEqual(json.load(f)["port"], third.port)
        if harness.NATIVE:
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.data, "server.json")).st_mode), 0o600)

    # --- the history --------------------------------------------------------

    def scans_folder(self):
        return os.path.join(self.data, "scans")

    def test_completed_scans_are_kept_the_last_n_of_each_root(self):
        server = self.start("--keep", "2")
        root = self.tree()
        other = self.tree("other")
        kept = []
        for _ in range(3):
            status = server.wait_scan(self.scan(server, root))
            self.assertTrue(status["kept"], status)
            kept.append(status["historyId"])
            time.sleep(1.05)  # ids sort by their start second
        server.wait_scan(self.scan(server, other))
        history = server.api("/api/state")["history"]
        of_root = [entry for entry in history if entry.get("root") == harness.arg_path(root)]
        self.assertEqual([entry["id"] for entry in of_root], kept[:0:-1])
        self.assertEqual(len(history), 3)
        self.assertEqual(of_root[0]["files"], 3)
        self.assertEqual(of_root[0]["total"], 317)
        self.assertTrue(of_root[0]["started"].endswith("Z"))
        self.assertEqual(sorted(os.listdir(self.scans_folder())),
                         sorted(entry["id"] + ".jsonl.gz" for entry in history))
        stored = server.api("/api/history/records", {"id": kept[-1]})
        self.assertEqual(stored[:2], b"\x1f\x8b")
        self.assertEqual(records_of(gzip.decompress(stored)), self.direct_records(root))
        # A browser takes the same bytes as a gzip-coded body of plain records.
        body = json.dumps({"id": kept[-1]}).encode()
        for accept, coded in [("gzip, deflate, br", True), ("br;q=1, gzip;q=0", False),
                              ("identity", False)]:
            with self.subTest(accept):
                response, data = server.request("POST", "/api/history/records", dict(
                    server.page_headers(), **{"Accept-Encoding": accept}), body)
                self.assertEqual(response.getheader("Content-Encoding"), "gzip" if coded else None)
                self.assertEqual(response.getheader("Content-Type"),
                                 "text/plain; charset=utf-8" if coded else "application/gzip")
                self.assertEqual(data, stored)

    def test_an_unreadable_history_file_is_listed_as_such(self):
        os.makedirs(self.scans_folder())
        with open(os.path.join(self.scans_folder(), "20200101T000000Z-00000000.jsonl.gz"), "wb") as f:
            f.write(b"not a gzip file")
        with open(os.path.join(self.scans_folder(), ".partial-20200101T000000Z-1.jsonl.gz"), "wb") as f:
            f.write(b"\x1f\x8b")
        server = self.start()
        history = server.api("/api/state")["history"]
        self.assertEqual(len(history), 1)
        self.assertEqual(history[0]["id"], "20200101T000000Z-00000000")
        self.assertIn("unreadable", history[0])
        # A half-written file of an interrupted run is not listed, and goes.
        self.assertFalse(os.path.exists(os.path.join(self.scans_folder(), ".partial-20200101T000000Z-1.jsonl.gz")))
        status = server.wait_scan(self.scan(server, self.tree()))
        self.assertTrue(status["kept"])
        self.assertEqual(len(server.api("/api/state")["history"]), 2)

    def test_no_history_writes_nothing_in_the_history(self):
        server = self.start("--no-history")
        status = server.wait_scan(self.scan(server, self.tree()))
        self.assertFalse(status["kept"])
        state = server.api("/api/state")
        self.assertFalse(state["historyEnabled"])
        self.assertEqual(state["history"], [])
        self.assertFalse(os.path.exists(self.scans_folder()))

    def test_a_full_disk_leaves_the_scan_shown_and_says_it_was_not_kept(self):
        if not harness.running_as_root():
            self.skipTest("mounting a small tmpfs needs root")
        small = os.path.join(self.tmp, "small")
        os.makedirs(small)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", small]).returncode != 0:
            self.skipTest("cannot mount a tmpfs here")
        try:
            # Names of random letters compress badly: the kept scan needs more than 64 KiB.
            layout = {os.urandom(12).hex(): 1 for _ in range(4000)}
            root = self.tree("many", layout)
            server = self.start(data=small)
            scan_id = self.scan(server, root)
            status = server.wait_scan(scan_id)
            self.assertFalse(status["kept"])
            self.assertIn("not kept", status["keepError"])
            self.assertEqual(records_of(server.api("/api/scan/records", {"id": scan_id})),
                             self.direct_records(root))
            self.assertEqual(server.api("/api/state")["history"], [])
            self.assertEqual([n for n in os.listdir(os.path.join(small, "scans"))], [])
            server.close()
        finally:
            subprocess.run(["umount", "-l", small])


class SpacemapCommandLineTest(unittest.TestCase):
    def test_help_version_and_a_bad_argument(self):
        result = harness.run("spacemap", ["--help"])
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"Usage: spacemap", result.stdout)
        self.assertIn(b"20 seconds", result.stdout)
        result = harness.run("spacemap", ["--version"])
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout, rb"^spacemap \d+\.\d+\.\d+\n$")
        for bad in (["--bogus"], ["--port"], ["--port", "0"], ["--keep", "x"], ["a", "b"]):
            with self.subTest(bad):
                result = harness.run("spacemap", bad)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"Usage: spacemap", result.stderr)


if __name__ == "__main__":
    unittest.main()
