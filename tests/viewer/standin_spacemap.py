"""A small stand-in for spacemap that speaks docs/spacemap-http.md to the
page: the viewer's files, the secret and its cookie, the checks of Host and
Origin, the headers, scans run as `vorlith PATH 0` children streamed from
their scan files, a gzip history, the file manager asked through `gdbus`
(found on PATH) and the events stream. For the page's tests while the real
program is not at hand; run it as

    python3 tests/viewer/standin_spacemap.py --vorlith build/native/bin/vorlith --data DIR

and it prints its address, as spacemap --no-browser does."""

import argparse
import datetime
import gzip
import http.server
import json
import os
import secrets
import shutil
import subprocess
import sys
import threading
import time
import urllib.parse

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
VIEWER = os.path.join(REPO, "viewer")
TYPES = {".html": "text/html; charset=utf-8", ".css": "text/css; charset=utf-8",
         ".js": "text/javascript; charset=utf-8", ".svg": "image/svg+xml", ".png": "image/png"}
STATIC = {name: TYPES[os.path.splitext(name)[1]] for name in os.listdir(VIEWER) if os.path.splitext(name)[1] in TYPES}


def now_iso():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def size(n):
    return n if n <= 2 ** 53 else str(n)


class Scan:
    def __init__(self, server, scan_id, root):
        self.server = server
        self.id = scan_id
        self.root = root
        self.path = os.path.join(server.data, "running", scan_id + ".jsonl")
        self.started = now_iso()
        self.t0 = time.monotonic()
        self.ended = None
        self.elapsed = None
        self.messages = []
        self.stopped = False
        self.exit_status = None
        self.kept = None
        self.keep_error = None
        self.history_id = None
        self.lock = threading.Condition()
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        self.out = open(self.path, "wb")
        self.child = subprocess.Popen([server.vorlith, root, "0"], stdout=self.out, stderr=subprocess.PIPE)
        threading.Thread(target=self._errors, daemon=True).start()
        threading.Thread(target=self._wait, daemon=True).start()
        threading.Thread(target=self._tick, daemon=True).start()

    def _tick(self):
        while self.running():
            time.sleep(0.25)
            self.server.changed(self)

    def _errors(self):
        for line in self.child.stderr:
            with self.lock:
                self.messages.append(line.decode("utf-8", "replace").rstrip("\n"))
            self.server.changed(self)

    def _wait(self):
        status = self.child.wait()
        self.out.close()
        with self.lock:
            self.exit_status = status
            self.ended = now_iso()
            self.elapsed = int((time.monotonic() - self.t0) * 1000)
            self.lock.notify_all()
        if not self.stopped and status == 0 and self.server.keep > 0:
            self.history_id = self.server.keep_scan(self)
            self.kept = True
        elif not self.server.keep:
            self.kept = False
        self.server.changed(self)
        self.server.history_changed()

    def running(self):
        return self.ended is None

    def status(self):
        records = 0
        data = b""
        try:
            with open(self.path, "rb") as f:
                data = f.read()
            records = data.count(b"\n")
        except OSError:
            pass
        volume = None
        for v in self.server.volumes():
            if os.path.normpath(v["root"]) == os.path.normpath(self.root):
                volume = {"total": v["total"], "free": v["free"]}
        return {"id": self.id, "root": self.root, "running": self.running(), "started": self.started,
                "ended": self.ended, "records": records, "bytes": len(data),
                "elapsedMs": self.elapsed if self.elapsed is not None else int((time.monotonic() - self.t0) * 1000),
                "stopped": self.stopped, "exitStatus": self.exit_status, "messages": list(self.messages),
                "kept": self.kept, "keepError": self.keep_error, "historyId": self.history_id, "volume": volume}


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, vorlith, data, volumes_file):
        super().__init__(("127.0.0.1", port), Handler)
        self.secret = secrets.token_hex(16)
        self.vorlith = vorlith
        self.data = data
        self.volumes_file = volumes_file
        self.keep = 5
        self.scans = {}
        self.order = []
        self.events = []
        self.lock = threading.Lock()
        self.counter = 0
        os.makedirs(os.path.join(data, "scans"), exist_ok=True)

    @property
    def port(self):
        return self.server_address[1]

    def volumes(self):
        if self.volumes_file:
            with open(self.volumes_file) as f:
                return json.load(f)
        st = os.statvfs("/")
        return [{"root": "/", "label": "", "fileSystem": "ext4", "kind": "fixed",
                 "total": st.f_blocks * st.f_frsize, "free": st.f_bavail * st.f_frsize}]

    def start(self, root):
        with self.lock:
            self.counter += 1
            scan_id = "s%d-%s" % (self.counter, secrets.token_hex(3))
        scan = Scan(self, scan_id, root)
        with self.lock:
            self.scans[scan_id] = scan
            self.order.insert(0, scan_id)
        self.changed(scan)
        return scan

    def keep_scan(self, scan):
        hid = "h" + secrets.token_hex(6)
        folder = os.path.join(self.data, "scans")
        with open(scan.path, "rb") as f:
            data = f.read()
        files = data.count(b'"file":')
        total = 0
        for line in data.splitlines():
            try:
                rec = json.loads(line)
            except ValueError:
                continue
            if isinstance(rec, dict) and "file" in rec:
                total += rec["totalSize"]
        with gzip.open(os.path.join(folder, hid + ".jsonl.gz"), "wb") as f:
            f.write(data)
        meta = {"id": hid, "root": scan.root, "started": scan.started, "ended": scan.ended, "total": size(total), "files": files}
        with open(os.path.join(folder, hid + ".json"), "w") as f:
            json.dump(meta, f)
        return hid

    def history(self):
        folder = os.path.join(self.data, "scans")
        out = []
        for name in os.listdir(folder):
            if not name.endswith(".json"):
                continue
            try:
                with open(os.path.join(folder, name)) as f:
                    meta = json.load(f)
                if not isinstance(meta, dict) or "root" not in meta:
                    raise ValueError("no root")
                out.append(meta)
            except (OSError, ValueError) as e:
                out.append({"id": name[:-5], "unreadable": "the file cannot be read: %s" % e})
        out.sort(key=lambda m: m.get("ended", ""), reverse=True)
        return out

    def changed(self, scan):
        self.broadcast(dict(scan.status(), type="scan"))

    def history_changed(self):
        self.broadcast({"type": "history"})

    def broadcast(self, message):
        with self.lock:
            queues = list(self.events)
        for q in queues:
            with q:
                q.items.append(message)
                q.notify_all()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def origin_ok(self):
        port = self.server.port
        return self.headers.get("Origin") in (f"http://127.0.0.1:{port}", f"http://localhost:{port}", f"http://[::1]:{port}")

    def host_ok(self):
        port = self.server.port
        return self.headers.get("Host") in (f"127.0.0.1:{port}", f"localhost:{port}", f"[::1]:{port}")

    def cookie_ok(self):
        cookie = self.headers.get("Cookie") or ""
        return any(c.strip() == "spacemap=" + self.server.secret for c in cookie.split(";"))

    def common(self, static=False):
        self.send_header("Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Referrer-Policy", "no-referrer")
        if not static:
            self.send_header("Cache-Control", "no-store")

    def answer(self, status, body, kind="application/json", static=False, extra=()):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        for k, v in extra:
            self.send_header(k, v)
        self.common(static)
        self.end_headers()
        self.wfile.write(data)

    def refuse(self, status, message):
        self.answer(status, {"error": message})

    def do_GET(self):
        if not self.host_ok():
            return self.refuse(403, "wrong Host")
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/" and query.get("secret") == [self.server.secret]:
            target = "/" + ("#scan=" + query["scan"][0] if "scan" in query else "")
            return self.answer(303, b"", "text/plain", extra=[
                ("Location", target),
                ("Set-Cookie", "spacemap=%s; HttpOnly; SameSite=Strict; Path=/" % self.server.secret)])
        if not self.cookie_ok():
            return self.refuse(403, "no secret")
        if url.path.startswith("/api/"):
            return self.refuse(405, "POST only")
        name = "index.html" if url.path == "/" else url.path[1:]
        if name not in STATIC:
            return self.refuse(404, "no such file")
        with open(os.path.join(VIEWER, name), "rb") as f:
            self.answer(200, f.read(), STATIC[name], static=True)

    def do_POST(self):
        if not self.host_ok() or not self.cookie_ok() or not self.origin_ok():
            return self.refuse(403, "refused")
        length = int(self.headers.get("Content-Length") or 0)
        if length > 65536:
            return self.refuse(413, "too large")
        try:
            body = json.loads(self.rfile.read(length) or b"{}")
        except ValueError:
            return self.refuse(400, "not JSON")
        route = {
            "/api/state": self.state, "/api/scan": self.scan, "/api/scan/status": self.scan_status,
            "/api/scan/records": self.records, "/api/scan/stop": self.stop,
            "/api/history/records": self.history_records, "/api/show": self.show, "/api/events": self.events,
        }.get(self.path)
        if not route:
            return self.refuse(404, "no such request")
        route(body)

    def state(self, body):
        srv = self.server
        self.answer(200, {"version": "0.1.0", "home": os.path.expanduser("~"), "separator": os.sep,
                          "volumes": [dict(v, total=size(v["total"]), free=size(v["free"])) for v in srv.volumes()],
                          "history": srv.history(), "scans": [srv.scans[i].status() for i in srv.order],
                          "keep": srv.keep, "historyEnabled": srv.keep > 0})

    def scan(self, body):
        srv = self.server
        if "rescan" in body:
            old = srv.scans.get(body["rescan"])
            if not old:
                root = next((m["root"] for m in srv.history() if m.get("id") == body["rescan"]), None)
            else:
                root = old.root
            if root is None:
                return self.refuse(400, "no such scan")
        else:
            root = body.get("path")
        if not isinstance(root, str) or not os.path.isdir(root):
            return self.refuse(400, "There is no folder %s." % json.dumps(root))
        self.answer(200, {"id": srv.start(root).id})

    def find(self, body):
        scan = self.server.scans.get(body.get("id"))
        if not scan:
            self.refuse(404, "no such scan")
        return scan

    def scan_status(self, body):
        scan = self.find(body)
        if scan:
            self.answer(200, scan.status())

    def stream_start(self, kind):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Transfer-Encoding", "chunked")
        self.common()
        self.end_headers()

    def chunk(self, data):
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.flush()

    def records(self, body):
        scan = self.find(body)
        if not scan:
            return
        self.stream_start("text/plain; charset=utf-8")
        delay = float(os.environ.get("STANDIN_RECORD_DELAY", "0"))
        try:
            with open(scan.path, "rb") as f:
                while True:
                    data = f.read(65536 if not delay else 4096)
                    if data:
                        self.chunk(data)
                        if delay:
                            time.sleep(delay)
                        continue
                    if not scan.running():
                        rest = f.read()
                        if rest:
                            self.chunk(rest)
                            continue
                        break
                    time.sleep(0.05)
            self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass

    def stop(self, body):
        scan = self.find(body)
        if not scan:
            return
        if scan.running():
            scan.stopped = True
            scan.child.terminate()
        with scan.lock:
            while scan.running():
                scan.lock.wait(1)
        self.answer(200, scan.status())

    def history_records(self, body):
        hid = body.get("id")
        path = os.path.join(self.server.data, "scans", str(hid) + ".jsonl.gz")
        if not isinstance(hid, str) or "/" in hid or not os.path.exists(path):
            return self.refuse(404, "no such kept scan")
        with open(path, "rb") as f:
            self.answer(200, f.read(), "application/gzip")

    def show(self, body):
        path = body.get("path")
        roots = [s.root for s in self.server.scans.values()] + [m.get("root") for m in self.server.history()]
        if not isinstance(path, str) or not any(r and (path == r or path.startswith(r.rstrip("/") + "/")) for r in roots) \
                or "/../" in path + "/":
            return self.refuse(403, "That is not a file or folder of a scan this server ran.")
        uri = "file://" + urllib.parse.quote(path)
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                        "--object-path", "/org/freedesktop/FileManager1",
                        "--method", "org.freedesktop.FileManager1.ShowItems", "['%s']" % uri, ""], check=False)
        self.answer(200, {})

    def events(self, body):
        q = threading.Condition()
        q.items = [{"type": "hello"}]
        srv = self.server
        with srv.lock:
            srv.events.append(q)
        self.stream_start("text/plain")
        try:
            while True:
                with q:
                    if not q.items:
                        q.wait(15)
                    items, q.items = q.items, []
                if not items:
                    items = [{"type": "ping"}]
                for item in items:
                    self.chunk(json.dumps(item).encode() + b"\n")
        except (BrokenPipeError, ConnectionResetError, OSError):
            pass
        finally:
            with srv.lock:
                srv.events.remove(q)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vorlith", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--volumes", help="a JSON file of the volumes to list")
    args = parser.parse_args()
    server = Server(args.port, os.path.abspath(args.vorlith), args.data, args.volumes)
    print("http://127.0.0.1:%d/?secret=%s" % (server.port, server.secret), flush=True)
    print("Press Ctrl+C to stop", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    for scan in server.scans.values():
        if scan.running():
            scan.child.terminate()


if __name__ == "__main__":
    main()
