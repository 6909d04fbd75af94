"""vorlith under load: over a generated tree of 200,000 entries, run after run and
with a reader that falls behind, it prints exactly the records that repeated
visits predict, and nothing else (record_model says how often each record
comes).

TOOLKIT_LOAD_ENTRIES sets the size of the tree and TOOLKIT_LOAD_RUNS the number
of runs per max depth (smaller under ThreadSanitizer and Wine).
"""
import math
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
from harness import arg_path
from record_model import expected_records, record_lines, split_output

ENTRIES = int(os.environ.get("TOOLKIT_LOAD_ENTRIES", 2000 if harness.WINDOWS else 200000))
RUNS = int(os.environ.get("TOOLKIT_LOAD_RUNS", 3 if harness.WINDOWS else 20))
MAX_DEPTHS = (0, 1, 3)


def describe_difference(got, expected):
    missing = expected - got
    extra = got - expected
    return "%d lines missing, %d extra; missing e.g. %r; extra e.g. %r" % (
        sum(missing.values()), sum(extra.values()), list(missing.items())[:3], list(extra.items())[:3])


def make_load_tree(root, entries):
    """A tree of at least `entries` entries, most of them at depth 2 and below:
    the root holds a few files and `width` folders, each of those a few files
    and `width` folders, each of those many files and a chain of two more
    levels, so that max depths 0, 1 and 3 each cut the tree differently."""
    width = max(2, round(math.sqrt(entries / 400)))
    leaves = width * width
    files_per_leaf = max(1, math.ceil(entries / leaves) - 7)
    made = 0

    def files(folder, count, prefix):
        nonlocal made
        for i in range(count):
            fd = os.open(os.path.join(folder, "%s%04d" % (prefix, i)), os.O_WRONLY | os.O_CREAT, 0o644)
            os.write(fd, b"x" * ((made * 7) % 23))
            os.close(fd)
            made += 1

    os.makedirs(root)
    files(root, 10, "top")
    for a in range(width):
        level1 = os.path.join(root, "a%02d" % a)
        os.mkdir(level1)
        made += 1
        files(level1, 5, "mid")
        for b in range(width):
            level2 = os.path.join(level1, "b%02d" % b)
            deep = os.path.join(level2, "deep")
            deeper = os.path.join(deep, "deeper")
            os.makedirs(deeper)
            made += 3
            files(level2, files_per_leaf, "f")
            files(deep, 3, "g")
            files(deeper, 2, "h")
    return made


class SlowReader:
    """Reads a program's output in small pieces with short pauses for the first
    seconds, so that the program's records pile up behind it, then at full
    speed."""

    def __init__(self, slow_seconds=1.5, piece=512, pause=0.002):
        self.slow_seconds, self.piece, self.pause = slow_seconds, piece, pause

    def read_all(self, stream):
        data = bytearray()
        fd = stream.fileno()
        slow_until = time.monotonic() + self.slow_seconds
        while True:
            slow = time.monotonic() < slow_until
            chunk = os.read(fd, self.piece if slow else 1 << 20)
            if not chunk:
                return bytes(data)
            data += chunk
            if slow:
                time.sleep(self.pause)


class LoadTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="toolkit-load-")
        os.chmod(cls.tmp, 0o755)
        cls.root = os.path.join(cls.tmp, "tree")
        cls.entries = make_load_tree(cls.root, ENTRIES)
        cls.shown_root = arg_path(cls.root)
        cls.lines = record_lines(cls.root, cls.shown_root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def check_run(self, stdout, stderr, status, expected, label):
        self.assertEqual((status, stderr), (0, b""), label)
        got = split_output(self, stdout)
        if got != expected:
            self.fail("%s: %s" % (label, describe_difference(got, expected)))

    def test_every_record_arrives_as_often_as_the_visits_predict(self):
        self.assertGreaterEqual(self.entries, ENTRIES)
        for max_depth in MAX_DEPTHS:
            expected = expected_records(self.lines, max_depth)
            for attempt in range(RUNS):
                result = harness.run("vorlith", [self.shown_root, str(max_depth)], timeout=600)
                self.check_run(result.stdout, result.stderr, result.returncode, expected,
                               "max depth %d, run %d" % (max_depth, attempt + 1))

    def test_a_slow_reader_loses_nothing(self):
        for max_depth in MAX_DEPTHS:
            expected = expected_records(self.lines, max_depth)
            for attempt in range(max(1, RUNS // 10)):
                command, env = harness.command("vorlith", [self.shown_root, str(max_depth)])
                with subprocess.Popen(command, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE) as process:
                    stdout = SlowReader().read_all(process.stdout)
                    stderr = process.stderr.read()
                    status = process.wait(timeout=600)
                self.check_run(stdout, stderr, status, expected,
                               "slow reader, max depth %d, run %d" % (max_depth, attempt + 1))


if __name__ == "__main__":
    unittest.main()
