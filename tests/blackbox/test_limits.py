"""Where the native build meets the system's limits: standard streams that are
non-blocking pipes with a slow reader, paths longer than the system's path
limit, and folders that can be listed but not searched."""
import os
import resource
import subprocess
import tempfile
import time
import unittest

import harness
from harness import NATIVE, run

# Long enough for a program blocked on a full pipe to be waiting in earnest.
READER_PAUSE_SECONDS = 0.5


def fill_pipe(write_end):
    """Writes to a non-blocking pipe until it is full; returns what was written."""
    written = bytearray()
    chunk = b"f" * 4096
    while True:
        try:
            count = os.write(write_end, chunk)
        except BlockingIOError:
            return bytes(written)
        written += chunk[:count]


def run_into_paused_pipe(name, args, stream):
    """Runs a program with stream ("stdout" or "stderr") on a full non-blocking
    pipe whose reader drains it only after a pause. Returns the exit status,
    what the program wrote on that stream, and what it wrote on the other."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    filler = fill_pipe(write_end)
    with tempfile.TemporaryFile() as other:
        streams = {"stdout": other, "stderr": other}
        streams[stream] = write_end
        command_line, env = harness.command(name, args)
        try:
            process = subprocess.Popen(command_line, env=env, stdin=subprocess.DEVNULL,
                                       stdout=streams["stdout"], stderr=streams["stderr"])
        finally:
            os.close(write_end)
        time.sleep(READER_PAUSE_SECONDS)
        received = bytearray()
        with os.fdopen(read_end, "rb") as reader:
            while True:
                data = reader.read(65536)
                if not data:
                    break
                received += data
        status = process.wait(timeout=60)
        other.seek(0)
        other_text = other.read()
    assert received.startswith(filler)
    return status, bytes(received[len(filler):]), other_text


@unittest.skipUnless(NATIVE, "a fault of the POSIX build's streams")
class NonBlockingStreamsTest(harness.FixtureTestCase):
    def test_a_full_pipe_waits_for_its_reader(self):
        root = self.tree({"a": 3, "sub": {"b": 4}})
        sub = os.path.join(root, "sub")
        vorlith_out = {
            '{"file":"%s/a","parent":"%s","totalSize":3}' % (root, root),
            '{"file":"%s/b","parent":"%s","totalSize":4}' % (sub, sub),
            '{"parent":"%s","subfolder":"%s","totalSize":4}' % (root, sub),
            '{"status":"complete"}',
        }
        cases = [
            ("penquor", [root], "stdout", 0, b"TOTAL_SIZE: 7\n"),
            ("dramsey", [root], "stdout", 0, b"PENQUOR:%s:4\n" % sub.encode()),
            ("vorlith", [root, "0"], "stdout", 0, None),
            ("penquor", [], "stderr", 1, b"Usage: child <folder_path>\n"),
            ("dramsey", [], "stderr", 1, b"Usage: dramsey <folder_path>\n"),
            ("vorlith", [], "stderr", 1,
             b"Usage: %s <folder_path> <depth>\n" % harness.program("vorlith").encode()),
        ]
        for name, args, stream, status, expected in cases:
            with self.subTest(program=name, stream=stream):
                got_status, written, other = run_into_paused_pipe(name, args, stream)
                self.assertEqual((got_status, other), (status, b""))
                if expected is None:
                    lines = written.decode().splitlines()
                    self.assertEqual(set(lines), vorlith_out)
                    self.assertEqual(lines[-2:], ['{"status":"complete"}'] * 2)
                else:
                    self.assertEqual(written, expected)

    def test_many_records_through_a_paused_reader(self):
        # Far more than a pipe holds, so the program meets the full pipe again
        # and again, not only at its first line.
        root = self.tree({"f%04d" % i: i for i in range(3000)})
        status, written, other = run_into_paused_pipe("vorlith", [root, "0"], "stdout")
        self.assertEqual((status, other), (0, b""))
        lines = written.decode().splitlines()
        self.assertEqual(len(lines), 3002)
        self.assertEqual(lines[-2:], ['{"status":"complete"}'] * 2)


def make_chain(base, min_length, name_length=200):
    """Creates directories of name_length-byte names, one inside the other,
    until the deepest path is at least min_length bytes long; every step is
    made relative to the previous directory, since the full paths are too long
    for the system to take. Returns the deepest path, the names, and a
    descriptor of the deepest directory (the caller closes it)."""
    names = []
    path = base
    fd = os.open(base, os.O_RDONLY | os.O_DIRECTORY)
    while len(path) < min_length:
        name = chr(ord("a") + len(names) % 26) * name_length
        os.mkdir(name, dir_fd=fd)
        below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = below
        names.append(name)
        path += "/" + name
    return path, names, fd


def remove_tree_at(fd):
    """Removes everything below the directory open as fd, by descriptors only."""
    for entry in os.scandir(fd):
        if entry.is_dir(follow_symlinks=False):
            below = os.open(entry.name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            try:
                remove_tree_at(below)
            finally:
                os.close(below)
            os.rmdir(entry.name, dir_fd=fd)
        else:
            os.unlink(entry.name, dir_fd=fd)


def file_record(file, parent, size):
    return '{"file":"%s","parent":"%s","totalSize":%d}' % (file, parent, size)


def subfolder_record(parent, subfolder, total):
    return '{"parent":"%s","subfolder":"%s","totalSize":%d}' % (parent, subfolder, total)


COMPLETE = '{"status":"complete"}'


@unittest.skipUnless(NATIVE, "a fault of the POSIX build's path calls")
class LongPathsTest(harness.FixtureTestCase):
    """Trees whose paths pass the system's limit (PATH_MAX, 4096 bytes) are
    walked and printed like any other; only the calls reach them in steps."""

    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.tmp, "root")
        os.mkdir(self.root)
        with open(os.path.join(self.root, "top"), "wb") as f:
            f.write(b"x")

    def tearDown(self):
        fd = os.open(self.root, os.O_RDONLY | os.O_DIRECTORY)
        try:
            remove_tree_at(fd)
        finally:
            os.close(fd)
        super().tearDown()

    def remove_chain(self, first_name):
        fd = os.open(os.path.join(self.root, first_name), os.O_RDONLY | os.O_DIRECTORY)
        try:
            remove_tree_at(fd)
        finally:
            os.close(fd)
        os.rmdir(os.path.join(self.root, first_name))

    def deep_tree(self, length):
        """root/top (1 byte) and a chain to at least length bytes, whose
        deepest directory holds f (11 bytes) and s/g (5 bytes)."""
        deepest, names, fd = make_chain(self.root, length)
        try:
            with open(os.open("f", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "wb") as f:
                f.write(b"x" * 11)
            os.mkdir("s", dir_fd=fd)
            with open(os.open("s/g", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "wb") as f:
                f.write(b"x" * 5)
        finally:
            os.close(fd)
        return deepest, names

    def test_size_reports(self):
        for length in (5000, 30000):
            with self.subTest(length=length):
                deepest, names = self.deep_tree(length)
                try:
                    self.check_size_reports(deepest, names, length)
                finally:
                    self.remove_chain(names[0])

    def check_size_reports(self, deepest, names, length):
        self.assertGreaterEqual(len(deepest), length)
        first = os.path.join(self.root, names[0])
        cases = [
            ("penquor", self.root, b"TOTAL_SIZE: 17\n"),
            ("penquor", deepest, b"TOTAL_SIZE: 16\n"),
            ("penquor", deepest + "/s", b"TOTAL_SIZE: 5\n"),
            ("penquor", deepest + "/f", b"TOTAL_SIZE: 11\n"),
            ("dramsey", self.root, b"PENQUOR:%s:16\n" % first.encode()),
            ("dramsey", deepest, b"PENQUOR:%s/s:5\n" % deepest.encode()),
        ]
        for name, folder, expected in cases:
            result = run(name, [folder])
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (0, expected, b""), (name, len(folder)))
        missing = run("penquor", [deepest + "/missing"])
        self.assertEqual((missing.returncode, missing.stderr),
                         (1, b"Error: The specified path does not exist.\n"))

    def test_scan_records_at_every_depth(self):
        deepest, names = self.deep_tree(30000)
        for depth in ("0", "2"):
            with self.subTest(depth=depth):
                result = run("vorlith", [self.root, depth])
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                lines = [l for l in result.stdout.decode().splitlines() if '"progress"' not in l]
                self.assertEqual(lines[-2:], [COMPLETE, COMPLETE])
                # Every level below the root has one SubfolderRecord per visit
                # of its parent, each with the whole total below it.
                paths = [self.root]
                for name in names:
                    paths.append(paths[-1] + "/" + name)
                visits = lambda level: 2 ** min(level, int(depth))
                expected = {file_record(self.root + "/top", self.root, 1): 1,
                            file_record(deepest + "/f", deepest, 11): visits(len(names)),
                            file_record(deepest + "/s/g", deepest + "/s", 5): visits(len(names) + 1),
                            subfolder_record(deepest, deepest + "/s", 5): visits(len(names)),
                            COMPLETE: 2}
                for level in range(len(names)):
                    expected[subfolder_record(paths[level], paths[level + 1], 16)] = visits(level)
                got = {}
                for line in lines:
                    got[line] = got.get(line, 0) + 1
                self.assertEqual(got, expected)


@unittest.skipUnless(NATIVE, "a limit of the POSIX build's descriptors")
class DeepChainWithFewDescriptorsTest(harness.FixtureTestCase):
    """A chain of folders far deeper than the descriptors a process may hold:
    every program walks it whole with at most 64 open, so folders held on the
    way down are bounded and let go, never the cause of a missing subtree."""

    LEVELS = 2000

    def tearDown(self):
        # Deeper than Python's walks recurse; rm takes any depth.
        subprocess.run(["rm", "-rf", os.path.join(self.tmp, "root")], check=True)
        super().tearDown()

    def run_limited(self, name, args):
        command_line, env = harness.command(name, args)
        limit = lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
        return subprocess.run(command_line, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=300, preexec_fn=limit)

    def test_every_program_walks_the_whole_chain(self):
        root = os.path.join(self.tmp, "root")
        os.mkdir(root)
        # Every 100th level also holds e/x (1 byte), listed beside the chain,
        # so that folders let go on the way down are needed again on the way up.
        fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
        side_files = 0
        try:
            for level in range(self.LEVELS):
                if level % 100 == 0:
                    os.mkdir("e", dir_fd=fd)
                    with open(os.open("e/x", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "wb") as f:
                        f.write(b"x")
                    side_files += 1
                os.mkdir("d", dir_fd=fd)
                below = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(fd)
                fd = below
            with open(os.open("f", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "wb") as f:
                f.write(b"x" * 7)
        finally:
            os.close(fd)
        below_root = 7 + side_files - 1
        cases = [
            ("penquor", [root], b"TOTAL_SIZE: %d\n" % (7 + side_files)),
            ("dramsey", [root], None),
        ]
        for name, args, expected in cases:
            result = self.run_limited(name, args)
            self.assertEqual((result.returncode, result.stderr), (0, b""), name)
            if expected is not None:
                self.assertEqual(result.stdout, expected, name)
            else:
                self.assertEqual(sorted(result.stdout.splitlines()),
                                 [b"PENQUOR:%s/d:%d" % (root.encode(), below_root),
                                  b"PENQUOR:%s/e:1" % root.encode()])
        for depth in ("0", "2"):
            result = self.run_limited("vorlith", [root, depth])
            self.assertEqual((result.returncode, result.stderr), (0, b""), depth)
            lines = result.stdout.decode().splitlines()
            self.assertEqual(lines[-2:], [COMPLETE, COMPLETE])
            self.assertIn(subfolder_record(root, root + "/d", below_root), lines)
            deepest = root + "/d" * self.LEVELS
            self.assertIn(file_record(deepest + "/f", deepest, 7), lines)


@unittest.skipUnless(NATIVE and harness.running_as_root(),
                     "a fault of the POSIX build; needs root to switch to an unprivileged user")
class ReadableButNotSearchableTest(harness.FixtureTestCase):
    """A folder of mode 444: its names can be listed, but nothing in it can be
    queried or opened. Its entries are listed with what the listing knows, so
    that none of them stops a program; none passes a type test, and no size is
    known, so they add nothing."""

    def setUp(self):
        super().setUp()
        self.root = self.tree({"locked": {"a": 3, "sub": {"b": 4}, "ln": ("link", "a")},
                               "open": {"c": 5}})
        self.locked = os.path.join(self.root, "locked")
        os.chmod(self.locked, 0o444)

    def run_unprivileged(self, name, *args):
        result = run(name, args, unprivileged=True)
        self.assertEqual((result.returncode, result.stderr), (0, b""), name)
        return result.stdout.decode()

    def test_size_reports(self):
        self.assertEqual(self.run_unprivileged("penquor", self.locked), "TOTAL_SIZE: 0\n")
        self.assertEqual(self.run_unprivileged("penquor", self.root), "TOTAL_SIZE: 5\n")
        self.assertEqual(self.run_unprivileged("dramsey", self.locked), "")
        self.assertEqual(sorted(self.run_unprivileged("dramsey", self.root).splitlines()),
                         ["PENQUOR:%s:0" % self.locked, "PENQUOR:%s/open:5" % self.root])

    def test_scan(self):
        self.assertEqual(self.run_unprivileged("vorlith", self.locked, "1").splitlines(),
                         [COMPLETE, COMPLETE])
        for depth in ("0", "1"):
            with self.subTest(depth=depth):
                lines = self.run_unprivileged("vorlith", self.root, depth).splitlines()
                self.assertEqual(sorted(lines[:-2]), sorted(
                    [subfolder_record(self.root, self.locked, 0),
                     subfolder_record(self.root, self.root + "/open", 5)] +
                    [file_record(self.root + "/open/c", self.root + "/open", 5)] * (1 + int(depth))))
                self.assertEqual(lines[-2:], [COMPLETE, COMPLETE])


if __name__ == "__main__":
    unittest.main()
