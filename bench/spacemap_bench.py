#!/usr/bin/env python3
"""spacemap's figures on a generated tree, measured from the server's side:

  first bytes   from the request that starts a scan to the first bytes of its
                records on a reader's stream (the page draws its first
                rectangle from them);
  scan time     a scan under spacemap, with a reader streaming every record,
                against `vorlith TREE 0 > file`, in alternating rounds;
  serving       bytes/s of a completed scan's records from /api/scan/records
                and of its kept gzip file from /api/history/records, beside
                reading the plain records file from disk;
  memory        the server's resident memory during and after the scans
                (VmRSS sampled, and VmHWM, the peak).

  python3 bench/spacemap_bench.py --tree /work/benchdata/tree-s7-f1000000 [--rounds 5]

The tree comes from bench/gentree.py (python3 bench/gentree.py --files 1000000
--seed 7 --dir /work/benchdata); the programs from build/native/bin.
"""
import argparse
import http.client
import json
import os
import re
import statistics
import subprocess
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ADDRESS = re.compile(r"^http://127\.0\.0\.1:(\d+)/\?secret=([0-9a-f]{64})")


class Server:
    def __init__(self, bin_dir, data):
        self.process = subprocess.Popen(
            [os.path.join(bin_dir, "spacemap"), "--no-browser", "--data-folder", data],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        match = ADDRESS.match(self.process.stdout.readline().strip())
        self.port, self.secret = int(match.group(1)), match.group(2)
        self.headers = {"Host": "127.0.0.1:%d" % self.port, "Cookie": "spacemap=" + self.secret,
                        "Origin": "http://127.0.0.1:%d" % self.port,
                        "Content-Type": "application/json"}

    def post(self, path, body):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=600)
        connection.request("POST", path, json.dumps(body), self.headers)
        return connection, connection.getresponse()

    def api(self, path, body):
        connection, response = self.post(path, body)
        data = json.loads(response.read())
        connection.close()
        return data

    def memory(self):
        fields = {}
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                name, _, value = line.partition(":")
                if name in ("VmRSS", "VmHWM"):
                    fields[name] = int(value.split()[0]) / 1024
        return fields

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=60)


def stream(server, path, body, first=None):
    """Reads a streamed body whole; returns (bytes, seconds); `first` gets the
    time of the first bytes."""
    started = time.monotonic()
    connection, response = server.post(path, body)
    total = 0
    while True:
        piece = response.read1(1 << 20)
        if not piece:
            break
        if total == 0 and first is not None:
            first.append(time.monotonic())
        total += len(piece)
    connection.close()
    return total, time.monotonic() - started


def wait_kept(server, scan_id):
    while True:
        status = server.api("/api/scan/status", {"id": scan_id})
        if not status["running"] and status["kept"] is not None:
            return status
        time.sleep(0.1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tree", required=True)
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "build", "native", "bin"))
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    vorlith = os.path.join(args.bin, "vorlith")

    with tempfile.TemporaryDirectory(prefix="spacemap-bench-") as work:
        plain = os.path.join(work, "direct.jsonl")
        # Warm the tree's metadata in the cache.
        subprocess.run([vorlith, args.tree, "0"], stdout=subprocess.DEVNULL, check=True)
        server = Server(args.bin, os.path.join(work, "data"))
        samples = []
        sampling = True

        def sample():
            while sampling:
                samples.append(server.memory()["VmRSS"])
                time.sleep(0.05)

        sampler = threading.Thread(target=sample)
        sampler.start()

        first_bytes, direct_times, spacemap_times = [], [], []
        last_scan = None
        for _ in range(args.rounds):
            started = time.monotonic()
            with open(plain, "wb") as out:
                subprocess.run([vorlith, args.tree, "0"], stdout=out, check=True)
            direct_times.append(time.monotonic() - started)

            first = []
            started = time.monotonic()
            scan_id = server.api("/api/scan", {"path": args.tree})["id"]
            size, _ = stream(server, "/api/scan/records", {"id": scan_id}, first)
            spacemap_times.append(time.monotonic() - started)
            first_bytes.append(first[0] - started)
            last_scan = wait_kept(server, scan_id)

        sampling = False
        sampler.join()
        during = max(samples)
        after = server.memory()

        record_rates, history_rates, disk_rates = [], [], []
        for _ in range(3):
            size, seconds = stream(server, "/api/scan/records", {"id": last_scan["id"]})
            record_rates.append(size / seconds)
            kept, seconds = stream(server, "/api/history/records", {"id": last_scan["historyId"]})
            history_rates.append(kept / seconds)
            started = time.monotonic()
            with open(plain, "rb") as f:
                while f.read(1 << 20):
                    pass
            disk_rates.append(os.path.getsize(plain) / (time.monotonic() - started))
        server.stop()

    ratio = [s / d for s, d in zip(spacemap_times, direct_times)]
    print("records: %d lines, %.1f MB; kept gzip %.1f MB" % (
        last_scan["records"], last_scan["bytes"] / 1e6, kept / 1e6))
    print("first bytes after the start: median %.3f s, max %.3f s (target <= 0.5 s)" % (
        statistics.median(first_bytes), max(first_bytes)))
    print("vorlith TREE 0 > file: median %.2f s; under spacemap with a reader: median %.2f s" % (
        statistics.median(direct_times), statistics.median(spacemap_times)))
    print("ratio per round: %s; median %.3f (target <= 1.1)" % (
        " ".join("%.3f" % r for r in ratio), statistics.median(ratio)))
    print("serving: /api/scan/records %.0f MB/s, /api/history/records %.0f MB/s (gzip bytes), "
          "the file from disk %.0f MB/s" % (statistics.median(record_rates) / 1e6,
                                            statistics.median(history_rates) / 1e6,
                                            statistics.median(disk_rates) / 1e6))
    print("server memory: VmRSS during the scans at most %.1f MiB, after %.1f MiB, VmHWM %.1f MiB "
          "(target < 32 MiB)" % (during, after["VmRSS"], after["VmHWM"]))


if __name__ == "__main__":
    main()
