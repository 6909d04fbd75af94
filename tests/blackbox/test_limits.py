"""Where the native build meets the system's limits: standard streams that are
non-blocking pipes with a slow reader, paths longer than the system's path
limit, and folders that can be listed but not searched."""
import os
import subprocess
import tempfile
import time
import unittest

import harness
from harness import NATIVE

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
        try:
            process = subprocess.Popen([harness.program(name)] + list(args), stdin=subprocess.DEVNULL,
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


if __name__ == "__main__":
    unittest.main()
