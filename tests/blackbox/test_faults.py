"""Faults around the three programs: malformed arguments, paths with unusual
units, standard streams that fail or are missing, folders that cannot be
listed, and trees that change while a program reads them. Each case checks the
exit status and every byte the program writes."""
import collections
import os
import random
import re
import subprocess
import threading
import unittest

import harness
import record_model
from harness import arg_path, join

MISSING = b"Error: The specified path does not exist.\n"
USAGE = {"penquor": b"Usage: child <folder_path>\n", "dramsey": b"Usage: dramsey <folder_path>\n"}
COMPLETE = b'{"status":"complete"}\n'
# The head of a fatal-error report of the main thread; the message follows.
FATAL = re.compile(rb"thread 'main' failed at [^\n]+:\d+:\d+:\n")
ERROR_LINE = re.compile(rb"Error visiting directory (.*): .+ \(os error \d+\)")
PROGRAMS = ("penquor", "dramsey", "vorlith")


def run_with(name, args, timeout=120, closed=None, unprivileged=False, **streams):
    """Runs a program with the standard streams the caller connects, and with
    standard output (1) or standard error (2) closed when `closed` says so."""
    cmd, env = harness.command(name, args, unprivileged=unprivileged, closed=closed)
    streams.setdefault("stdin", subprocess.DEVNULL)
    return subprocess.run(cmd, env=env, timeout=timeout, **streams)


def program_args(name, path):
    return [path, "1"] if name == "vorlith" else [path]


class FaultTestCase(harness.FixtureTestCase):
    def assert_fatal(self, result, message=b""):
        """Status 101, nothing on standard output, and one fatal-error report of
        the main thread holding the message on standard error."""
        self.assertEqual((result.returncode, result.stdout or b""), (101, b""), result.stderr)
        self.assertRegex(result.stderr, b"\\A" + FATAL.pattern)
        self.assertIn(message, result.stderr)
        self.assertTrue(result.stderr.endswith(b"\n"))
        self.assertNotIn(b"Usage", result.stderr)

    def assert_vorlith_output(self, result, root, shown_root, max_depth):
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        got = record_model.split_output(self, result.stdout)
        expected = record_model.expected_records(record_model.record_lines(root, shown_root), max_depth)
        self.assertEqual(got, expected)


class ArgumentTest(FaultTestCase):
    def test_malformed_depths_are_fatal_and_write_only_the_report(self):
        # Beside the forms in vorlith's own suite: signs, blanks and digits
        # that only look like ASCII digits.
        root = self.tree({"f": 1})
        cases = [
            ("1e3", b"invalid digit"), ("++1", b"invalid digit"), ("\t1", b"invalid digit"),
            ("\u0661", b"invalid digit"),  # ARABIC-INDIC DIGIT ONE
            ("\uff11", b"invalid digit"),  # FULLWIDTH DIGIT ONE
            ("+18446744073709551616", b"too large"), ("9" * 40, b"too large"),
        ]
        for depth, kind in cases:
            with self.subTest(depth=ascii(depth)):
                self.assert_fatal(harness.run("vorlith", [arg_path(root), depth]), kind)

    @unittest.skipIf(harness.WINDOWS, "POSIX arguments are bytes")
    def test_arguments_that_are_not_utf8_are_fatal_before_the_count_is_looked_at(self):
        root = self.tree({"f": 1})
        for name in PROGRAMS:
            good = program_args(name, root)
            cases = [
                [b"\xff"] + good[1:],                      # the folder path
                good + [b"surplus \xc3"],                  # an argument too many
                [b"\xed\xa0\x80"],                         # an encoded surrogate, wrong count
            ]
            for args in cases:
                with self.subTest(program=name, args=args):
                    self.assert_fatal(harness.run(name, args))
            with self.subTest(program=name, args="argument 0"):
                cmd = [b"prog\xfe"] + [os.fsencode(a) for a in good]
                result = subprocess.run(cmd, executable=harness.program(name), capture_output=True,
                                        stdin=subprocess.DEVNULL, timeout=60)
                self.assert_fatal(result)


@unittest.skipUnless(harness.WINDOWS, "raw command lines are a Windows matter")
class RawCommandLineTest(FaultTestCase):
    """Command lines handed over unchanged through tests/tools/raw_launcher_win32.cpp."""

    def launch(self, name, command_line):
        units = command_line.encode("utf-16-le", "surrogatepass")
        hex_units = "".join("%04x" % int.from_bytes(units[i:i + 2], "little")
                            for i in range(0, len(units), 2))
        cmd, env = harness.command("raw_launcher", [arg_path(harness.program(name)), hex_units])
        return subprocess.run(cmd, env=env, capture_output=True, stdin=subprocess.DEVNULL, timeout=120)

    def test_unpaired_surrogates_are_fatal_in_any_argument(self):
        root = arg_path(self.tree({"f": 1}))
        for name in PROGRAMS:
            rest = " 1" if name == "vorlith" else ""
            for line in ['%s "%s\ud800"%s' % (name, root, rest),      # the folder path
                         '\udc00%s "%s"%s' % (name, root, rest),      # argument 0
                         '%s "%s"%s extra\udbff' % (name, root, rest),  # a surplus argument
                         "%s \ud800\ud800" % name]:                     # two highs are no pair
                with self.subTest(program=name, line=ascii(line)):
                    self.assert_fatal(self.launch(name, line))

    def test_backslash_before_the_closing_quote_escapes_it(self):
        root = arg_path(self.tree({"sub": {"f": 1}})) + "\\"
        # The quote after the backslash is literal, so the depth joins the path.
        result = self.launch("vorlith", 'vorlith "%s" 1' % root)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, b"", b"Usage: vorlith <folder_path> <depth>\n"))
        for name in ("penquor", "dramsey"):
            with self.subTest(program=name):
                result = self.launch(name, '%s "%s"' % (name, root))
                self.assertEqual((result.returncode, result.stdout, result.stderr), (1, b"", MISSING))

    def test_empty_command_line_names_the_program_file(self):
        for name in PROGRAMS:
            with self.subTest(program=name):
                result = self.launch(name, "")
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                if name == "vorlith":
                    self.assertRegex(result.stderr,
                                     rb"(?i)\AUsage: [a-z]:\\\S*\\vorlith\.exe <folder_path> <depth>\n\Z")
                else:
                    self.assertEqual(result.stderr, USAGE[name])


# Names that a POSIX file system allows and that every output form has to
# carry through: quotes and backslashes (escaped in JSON), control bytes and
# line feeds (escaped in JSON, written raw by dramsey), non-ASCII text.
ODD_NAMES = ['quo"te', "back\\slash", "ctl\x01\x1f\x7f", "line\nfeed", "tab\tand space",
             "\u00fcn\u00efc\u00f8d\u00e9 \u540d\U0001F600"]
PORTABLE_NAMES = ["space and more", "\u00fcn\u00efc\u00f8d\u00e9 \u540d\U0001F600"]
# Names that NTFS stores and Linux tools create, which the Win32 path rules
# would change as part of a path: trailing dots and blanks, DOS device names.
NAMES_THE_PATH_RULES_CHANGE = ["trailing dot.", "trailing space ", "a.b.c..", "aux.txt", "con",
                               "nul.log", "COM1"]


def long_path(base):
    """A folder path of more than 300 units, in 40-unit components."""
    return os.path.join(base, *["long-%02d-%s" % (i, "x" * 32) for i in range(8)])


class PathTest(FaultTestCase):
    def check_all_programs(self, root, inner, max_depths=(0, 1)):
        """Runs each program on root, a folder holding the file f (2 bytes) and
        the subfolder `inner` with the file `inner` (5 bytes)."""
        shown_root = arg_path(root)
        shown_sub = harness.shown_path(os.path.join(root, inner))
        if harness.NATIVE:
            shown_sub = os.fsencode(shown_sub).decode("utf-8", "replace")
        result = harness.run("penquor", [shown_root])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"TOTAL_SIZE: 7\n", b""))
        result = harness.run("dramsey", [shown_root])
        # The key is written as it is: a line feed in it splits the report line.
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"PENQUOR:" + shown_sub.encode() + b":5\n", b""))
        for max_depth in max_depths:
            result = harness.run("vorlith", [shown_root, str(max_depth)])
            self.assert_vorlith_output(result, root, shown_root, max_depth)

        missing = shown_root + "-missing"
        for name in ("penquor", "dramsey"):
            result = harness.run(name, [missing])
            self.assertEqual((result.returncode, result.stdout, result.stderr), (1, b"", MISSING))
        result = harness.run("vorlith", [missing, "1"])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, COMPLETE * 2, b""))

    def test_odd_names_as_the_folder_path_and_inside_the_tree(self):
        for name in ODD_NAMES if harness.NATIVE else PORTABLE_NAMES:
            with self.subTest(name=ascii(name)):
                root = os.path.join(self.tmp, "root " + name)
                harness.make_tree(root, {"f": 2, name: {name: 5}})
                self.check_all_programs(root, name)

    def test_names_that_the_path_rules_would_change_inside_the_tree(self):
        for number, name in enumerate(NAMES_THE_PATH_RULES_CHANGE):
            with self.subTest(name=name):
                root = os.path.join(self.tmp, "root%d" % number)
                harness.make_tree(root, {"f": 2, name: {name: 5}})
                self.check_all_programs(root, name, max_depths=(0, 1, 2))

    def test_entries_below_a_folder_whose_name_the_path_rules_would_change(self):
        # Every level below such a folder is asked for through its exact form,
        # also where the folder's own listing is long closed, and by the
        # visits of the WorkItems queued below it.
        for number, name in enumerate(["sub.", "con", "trailing space "]):
            with self.subTest(name=name):
                root = os.path.join(self.tmp, "nested%d" % number)
                harness.make_tree(root, {"f": 2, name: {"g": 3, "inner": {"deeper": {"f": 100}}}})
                shown_root = arg_path(root)
                shown_sub = harness.shown_path(os.path.join(root, name))
                result = harness.run("penquor", [shown_root])
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, b"TOTAL_SIZE: 105\n", b""))
                result = harness.run("dramsey", [shown_root])
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, b"PENQUOR:" + shown_sub.encode() + b":103\n", b""))
                for max_depth in (0, 1, 2, 3):
                    result = harness.run("vorlith", [shown_root, str(max_depth)])
                    self.assert_vorlith_output(result, root, shown_root, max_depth)

    def test_folder_path_of_more_than_300_units(self):
        root = long_path(self.tmp)
        self.assertGreater(len(arg_path(root)), 300)
        harness.make_tree(root, {"f": 2, "inner": {"inner": 5}})
        self.check_all_programs(root, "inner")

    @unittest.skipIf(harness.WINDOWS, "POSIX names are bytes")
    def test_names_that_are_not_utf8_are_printed_with_replacement_characters(self):
        root = self.tree({"f": 2})
        inner = b"bad\xff\xc3("
        os.mkdir(os.path.join(os.fsencode(root), inner))
        with open(os.path.join(os.fsencode(root), inner, inner), "wb") as f:
            f.write(b"12345")
        self.check_all_programs(root, os.fsdecode(inner))


class StreamTest(FaultTestCase):
    def trees(self):
        """For each program, arguments whose run writes something on standard
        output: several lines, and for vorlith well beyond a pipe's buffer."""
        root = self.tree({"sub%04d" % i: {"f": i} for i in range(3000)})
        return {name: program_args(name, arg_path(root)) for name in PROGRAMS}

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_output_to_a_full_device_is_a_fatal_failure(self):
        for name, args in self.trees().items():
            with self.subTest(program=name), open("/dev/full", "wb") as full:
                result = run_with(name, args, stdout=full, stderr=subprocess.PIPE)
                self.assert_fatal(result, b"failed printing to stdout: " +
                                  (b"No space left on device (os error 28)" if harness.NATIVE else b""))

    def test_reader_that_closes_the_pipe_early(self):
        for name, args in self.trees().items():
            if name == "penquor":
                continue  # one line: a reader cannot stop in the middle of it
            with self.subTest(program=name):
                cmd, env = harness.command(name, args)
                with subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE) as process:
                    first = process.stdout.readline()
                    process.stdout.close()
                    stderr = process.stderr.read()
                    status = process.wait(timeout=120)
                self.assertTrue(first.endswith(b"\n"))
                self.assertEqual(status, 101, stderr)
                self.assertRegex(stderr, b"\\A" + FATAL.pattern)
                self.assertIn(b"failed printing to stdout: ", stderr)

    def test_closed_standard_error_swallows_messages(self):
        root = arg_path(self.tree({"f": 1}))
        missing = root + "-missing"
        cases = [
            ("penquor", [], 1), ("penquor", [missing], 1),
            ("dramsey", [], 1), ("dramsey", [missing], 1), ("dramsey", [join(root, "f")], 101),
            ("vorlith", [], 1), ("vorlith", [root, "x"], 101),
        ]
        for name, args, status in cases:
            with self.subTest(program=name, args=args):
                result = run_with(name, args, closed=2, stdout=subprocess.PIPE)
                self.assertEqual((result.returncode, result.stdout), (status, b""))

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_messages_to_a_full_device_turn_into_fatal_failures(self):
        root = arg_path(self.tree({"f": 1}))
        cases = [("penquor", []), ("penquor", [root + "-missing"]), ("dramsey", []),
                 ("dramsey", [root + "-missing"]), ("vorlith", [])]
        for name, args in cases:
            with self.subTest(program=name, args=args), open("/dev/full", "wb") as full:
                result = run_with(name, args, stdout=subprocess.PIPE, stderr=full)
                self.assertEqual((result.returncode, result.stdout), (101, b""))


@unittest.skipUnless(harness.running_as_root(), "needs root to switch to an unprivileged user")
class UnlistableTest(FaultTestCase):
    def closed_tree(self, layout, *closed):
        root = self.tree(layout)
        for path in closed:
            os.chmod(os.path.join(root, path), 0o311)  # traversable, not listable
        return root

    def test_dramsey_folder_that_cannot_be_listed_is_fatal(self):
        root = self.closed_tree({"sub": {"f": 1}}, ".")
        result = harness.run("dramsey", [arg_path(root)], unprivileged=True)
        self.assert_fatal(result, b"Permission denied (os error 13)" if harness.NATIVE else b"")

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_worker_that_cannot_write_its_error_line(self):
        # The worker stops by a fatal failure: its item is never counted down,
        # so neither CompleteRecord is sent, and the run still ends with 0.
        root = self.closed_tree({"f": 1}, ".")
        with open("/dev/full", "wb") as full:
            result = run_with("vorlith", [arg_path(root), "0"], unprivileged=True,
                              stdout=subprocess.PIPE, stderr=full)
        self.assertEqual((result.returncode, result.stdout), (0, b""))


class Churn:
    """Creates and deletes files and folders below the given folders from a
    second thread until stopped: every file is empty, so totals of the rest of
    the tree stay exact while listings meet entries that come and go."""

    def __init__(self, *folders):
        self.folders = folders
        self.stop_event = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.rounds = 0

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop_event.set()
        self.thread.join()

    def run(self):
        alive = collections.deque()
        rng = random.Random(7)
        while not self.stop_event.is_set():
            folder = rng.choice(self.folders)
            path = os.path.join(folder, "churn%06d" % self.rounds)
            os.makedirs(os.path.join(path, "inner"))
            for name in ("a", "b", os.path.join("inner", "c")):
                open(os.path.join(path, name), "wb").close()
            open(path + ".file", "wb").close()
            alive.append(path)
            if len(alive) > 8:
                old = alive.popleft()
                for name in (os.path.join("inner", "c"), "a", "b"):
                    os.remove(os.path.join(old, name))
                os.rmdir(os.path.join(old, "inner"))
                os.rmdir(old)
                os.remove(old + ".file")
            self.rounds += 1


class ChangingTreeTest(FaultTestCase):
    RUNS = 3 if harness.WINDOWS else 21

    def setUp(self):
        super().setUp()
        layout = {"stable%02d" % i: {"f%03d" % j: j for j in range(60)} | {"deeper": {"g": i}}
                for i in range(20)}
        layout["busy"] = {"quiet": {"q": 11}}
        self.root = self.tree(layout)
        self.shown = arg_path(self.root)
        self.stable = {join(self.shown, "stable%02d" % i): sum(range(60)) + i for i in range(20)}
        self.total = sum(self.stable.values()) + 11
        self.churn = Churn(self.root, os.path.join(self.root, "busy"),
                           os.path.join(self.root, "busy", "quiet"))

    def test_penquor_total_is_unchanged_by_empty_entries_coming_and_going(self):
        with self.churn:
            for _ in range(self.RUNS):
                result = harness.run("penquor", [self.shown], timeout=120)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, b"TOTAL_SIZE: %d\n" % self.total, b""))
        self.assertGreater(self.churn.rounds, 0)

    def test_dramsey_reports_stable_folders_exactly(self):
        with self.churn:
            for _ in range(self.RUNS):
                result = harness.run("dramsey", [self.shown], timeout=120)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                lines = result.stdout.decode().splitlines()
                report = {}
                for line in lines:
                    path, _, total = line[len("PENQUOR:"):].rpartition(":")
                    report[path] = int(total)
                # Folders that came and went may or may not have a line; theirs is 0.
                transient = {p: t for p, t in report.items() if p not in self.stable}
                self.assertEqual({p: report.get(p) for p in self.stable}, self.stable)
                self.assertEqual(transient.pop(join(self.shown, "busy")), 11)
                self.assertTrue(all(t == 0 and p.startswith(join(self.shown, "churn"))
                                    for p, t in transient.items()), transient)

    def test_vorlith_ends_cleanly_and_reports_only_vanished_folders(self):
        # What the stable folders send: their own records, repeated as their
        # depth below the root (one more than inside them) predicts, and the
        # root's SubfolderRecord of each.
        stable_lines = []
        for shown, total in self.stable.items():
            stable_lines += [(line, depth + 1) for line, depth in record_model.record_lines(
                os.path.join(self.root, shown[len(self.shown) + 1:]), shown)]
            record = record_model.subfolder_record(self.shown, shown, total)
            stable_lines.append((record_model.compact(record).encode(), 0))
        with self.churn:
            for max_depth in (0, 1, 2) * (self.RUNS // 3):
                result = harness.run("vorlith", [self.shown, str(max_depth)], timeout=120)
                self.assertEqual(result.returncode, 0)
                records = record_model.split_output(self, result.stdout)
                # A folder that vanished between its type test and its listing
                # fails the visit of the work item above it; nothing else may.
                for line in result.stderr.splitlines():
                    self.assertRegex(line, ERROR_LINE)
                # A failed visit leaves out what it had not sent yet, never more.
                for line, count in record_model.expected_records(stable_lines, max_depth).items():
                    if result.stderr:
                        self.assertLessEqual(records[line], count, line)
                    else:
                        self.assertEqual(records[line], count, line)
                for line in records:
                    if b"churn" in line:
                        self.assertTrue(line.endswith(b'"totalSize":0}'), line)
        self.assertGreater(self.churn.rounds, 0)

if __name__ == "__main__":
    unittest.main()
