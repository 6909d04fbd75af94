"""vorlith: JSON records for every file and subfolder of a tree, from a pool of workers."""
import collections
import json
import os
import re
import subprocess
import unittest

import harness
import record_model
from harness import WINDOWS, arg_path, join, run
from record_model import COMPLETE, compact, file_record, subfolder_record

MAX_DEPTH = "18446744073709551615"
PROGRESS = r'^\{"progress":(\d+\.\d+|\d(\.\d+)?e-?\d+),"status":"progress"\}$'


def expected_records(layout, root, max_depth):
    """The multiset of records of a run on a make_tree() layout without links,
    its two CompleteRecords included."""
    records = record_model.expected_records(record_model.layout_lines(layout, root), max_depth)
    records[COMPLETE] += 2
    return records


SMALL_TREE = {
    "a.txt": 1,
    "logs": {"b": 10, "old": {"c": 100, "empty": {}}, "d": 1000},
    "z": 10000,
    "none": {},
}


class VorlithTest(harness.FixtureTestCase):
    def vorlith(self, *args, **kwargs):
        return run("vorlith", args, **kwargs)

    def scan(self, root_arg, depth="0", **kwargs):
        """Runs a scan that must succeed quietly; returns its output lines
        without the ProgressRecords, which depend on timing."""
        result = self.vorlith(root_arg, depth, **kwargs)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(result.stdout.endswith(b"\n"), result.stdout[-200:])
        lines = []
        for line in result.stdout.decode("utf-8").split("\n")[:-1]:
            record = json.loads(line)
            if "progress" in record:
                self.assertRegex(line, PROGRESS)
                self.assertTrue(0 < record["progress"] <= 100, line)
                continue
            # Every other line is one record in its exact compact form.
            self.assertEqual(compact(record), line)
            lines.append(line)
        # A normal run ends with the two CompleteRecords and has no other.
        self.assertEqual(lines[-2:], [COMPLETE, COMPLETE])
        self.assertEqual(lines.count(COMPLETE), 2)
        return lines

    def test_records_for_max_depth_0_1_and_2(self):
        root = self.tree(SMALL_TREE)
        for depth in (0, 1, 2, 3):
            with self.subTest(depth=depth):
                lines = self.scan(arg_path(root), str(depth))
                self.assertEqual(collections.Counter(lines),
                                 expected_records(SMALL_TREE, arg_path(root), depth))

    def test_order_within_one_visit(self):
        # At max depth 0 nothing is queued: one worker makes one visit of the
        # whole tree, so the order of its records is fixed up to listing order.
        root = self.tree(SMALL_TREE)
        records = [json.loads(line) for line in self.scan(arg_path(root), "0")[:-2]]
        top = arg_path(root)

        def below(path, directory):
            return path == directory or path.startswith(directory + harness.SEP)

        for at, record in enumerate(records):
            if "subfolder" not in record:
                continue
            folder = record["subfolder"]
            # The subtree's records come as one block right before its total.
            block = [r for r in records if below(r["parent"], folder)]
            self.assertEqual(records[at - len(block):at], block, folder)
        for directory in {r["parent"] for r in records}:
            own = [i for i, r in enumerate(records) if r["parent"] == directory and "file" in r]
            deeper = [i for i, r in enumerate(records)
                      if r["parent"] != directory and below(r["parent"], directory)]
            # A directory's files all come from its first pass, before any descent.
            if own and deeper:
                self.assertLess(max(own), min(deeper), directory)
        self.assertEqual(records[-1]["parent"], top)

    def test_output_is_byte_for_byte_that_of_a_visit_reading_for_itself(self):
        # Wide and deep enough for the helpers to read far ahead of the visit
        # and finish folders out of order: the output is still exactly what
        # one visit that reads each folder as it enters it prints.
        def level(depth):
            layout = {"f%d" % i: depth * 100 + i for i in range(4)}
            if depth < 3:
                layout.update({"d%d" % i: level(depth + 1) for i in range(5)})
                layout["empty"] = {}
            return layout

        root = self.tree(level(0))
        result = self.vorlith(arg_path(root), "0")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        lines = [line for line in result.stdout.split(b"\n")
                 if not line.startswith(b'{"progress":')]
        listing_order = None
        if WINDOWS:
            # Each entry where its own record is: a folder's files and its
            # subfolders each keep the program's listing order, and nothing
            # else of the order is taken from the output.
            position = {}
            for at, line in enumerate(lines[:-3]):
                record = json.loads(line)
                position[record.get("file", record.get("subfolder"))] = at
            listing_order = lambda shown: position.get(shown, -1)
        complete = COMPLETE.encode()
        expected = record_model.visit_order_lines(root, arg_path(root), listing_order)
        self.assertEqual(lines, expected + [complete, complete, b""])

    def test_usage(self):
        usage = ("Usage: %s <folder_path> <depth>\n" % arg_path(harness.program("vorlith"))).encode()
        for args in ([], [arg_path(self.tmp)], [arg_path(self.tmp), "1", "2"]):
            with self.subTest(args=args):
                result = self.vorlith(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (1, b"", usage))

    def test_depth_argument(self):
        root = self.tree({"s": {"f": 5}})
        for depth in ("+3", "000", "007", MAX_DEPTH):
            with self.subTest(depth=depth):
                self.scan(arg_path(root), depth)
        cases = [
            ("-1", "invalid digit"), ("-0", "invalid digit"), (" 1", "invalid digit"),
            ("1 ", "invalid digit"), ("1.5", "invalid digit"), ("0x10", "invalid digit"),
            ("+", "invalid digit"), ("", "empty"), ("18446744073709551616", "too large"),
        ]
        for depth, kind in cases:
            with self.subTest(depth=depth):
                result = self.vorlith(arg_path(root), depth)
                self.assertEqual((result.returncode, result.stdout), (101, b""))
                self.assertIn(b"'main'", result.stderr)
                self.assertIn(kind.encode(), result.stderr)

    def test_roots_that_are_no_directory(self):
        harness.make_tree(self.tmp, {"file": 3})
        for root in (arg_path(os.path.join(self.tmp, "missing")), "",
                     arg_path(os.path.join(self.tmp, "file"))):
            with self.subTest(root=root):
                self.assertEqual(self.scan(root, "1"), [COMPLETE, COMPLETE])

    def test_root_that_cannot_be_listed(self):
        root = self.tree({"f": 1})
        os.chmod(root, 0)
        result = self.vorlith(arg_path(root), "1", unprivileged=harness.running_as_root())
        self.assertEqual((result.returncode, result.stdout), (0, ((COMPLETE + "\n") * 2).encode()))
        pattern = "Error visiting directory %s: [^\n]+ \\(os error [0-9]+\\)\n" % re.escape(arg_path(root))
        self.assertRegex(result.stderr.decode(), "^%s$" % pattern)

    def test_folders_that_cannot_be_listed_are_reported_and_passed_over(self):
        root = self.tree({"a": 1, "closed": {"x": 2}, "s": {"closed": {"x": 2}, "t": {"z": 4}},
                          "c": {"y": 8}})
        for closed in (os.path.join(root, "closed"), os.path.join(root, "s", "closed")):
            os.chmod(closed, 0)
        top = arg_path(root)
        s, t, c = join(top, "s"), join(top, "s", "t"), join(top, "c")
        # Each visit that meets a closed folder names it; at depth 1 the
        # WorkItems of closed and of s meet them again. Every folder beside and
        # after them is recorded, but s, on the way to one, has no total.
        cases = [
            (0, {join(top, "closed"): 1, join(s, "closed"): 1},
             {compact(file_record(join(c, "y"), c, 8)): 1, compact(subfolder_record(top, c, 8)): 1,
              compact(file_record(join(t, "z"), t, 4)): 1, compact(subfolder_record(s, t, 4)): 1}),
            (1, {join(top, "closed"): 2, join(s, "closed"): 2},
             {compact(file_record(join(c, "y"), c, 8)): 2, compact(subfolder_record(top, c, 8)): 1,
              compact(file_record(join(t, "z"), t, 4)): 2, compact(subfolder_record(s, t, 4)): 2}),
        ]
        for depth, named, records in cases:
            with self.subTest(depth=depth):
                result = self.vorlith(top, str(depth), unprivileged=harness.running_as_root())
                self.assertEqual(result.returncode, 0)
                errors = result.stderr.decode().splitlines()
                for line in errors:
                    self.assertRegex(line, "^Error visiting directory .+: [^\n]+ \\(os error [0-9]+\\)$")
                self.assertEqual(collections.Counter(line.split(": ")[0][len("Error visiting directory "):]
                                                     for line in errors), named)
                lines = [l for l in result.stdout.decode().splitlines() if '"progress"' not in l]
                expected = collections.Counter(records)
                expected[compact(file_record(join(top, "a"), top, 1))] += 1
                expected[COMPLETE] += 2
                self.assertEqual(collections.Counter(lines), expected)
                self.assertEqual(lines[-2:], [COMPLETE, COMPLETE])

    def test_paths_keep_the_root_as_given(self):
        root = self.tree({"a": 1, "s": {"b": 2}})
        typed = arg_path(root)
        cases = [(typed + harness.SEP, typed + harness.SEP)]
        if WINDOWS:
            forward = "Z:" + root  # forward slashes stay; joins add a backslash
            cases.append((forward, forward + "\\"))
        for given, prefix in cases:
            with self.subTest(root=given):
                lines = self.scan(given, "0")
                self.assertEqual(collections.Counter(lines), collections.Counter([
                    compact(file_record(prefix + "a", given, 1)),
                    compact(file_record(join(prefix + "s", "b"), prefix + "s", 2)),
                    compact(subfolder_record(given, prefix + "s", 2)),
                    COMPLETE, COMPLETE]))
        lines = self.scan("root", "0", cwd=self.tmp)
        self.assertIn(compact(file_record(join("root", "a"), "root", 1)), lines)

    def test_names_are_written_as_utf8_with_json_escapes(self):
        names = ["ünïcødé 名前 😀", "tab\there", 'quote"and\\backslash', "del\x7f", "nl\nx\x01"]
        if WINDOWS:
            names = names[:1]  # Wine maps the others to private-use characters
        root = self.tree({name: 4 for name in names})
        lines = self.scan(arg_path(root), "0")
        for name in names:
            self.assertIn(compact(file_record(join(arg_path(root), name), arg_path(root), 4)), lines)
        if not WINDOWS:
            self.assertIn(r'\t', "".join(lines))
            self.assertIn(r'\u0001', "".join(lines))
            self.assertIn("\x7f", "".join(lines))

    def test_a_tree_thousands_of_levels_deep(self):
        # 2000 one-letter levels stay below Linux's 4096-byte path limit. Wine
        # resolves every path component by component, which makes each query
        # cost as much as the depth; 300 levels still go far past 260 units.
        levels = 300 if WINDOWS else 2000
        root = os.path.join(self.tmp, "root")
        chain = [root + "/d" * i for i in range(levels + 1)]
        for directory in chain:
            os.mkdir(directory)
        try:
            with open(os.path.join(chain[-1], "f"), "wb") as f:
                f.write(b"xyz")
            lines = self.scan(arg_path(root), "0")
            self.assertEqual(len(lines), levels + 1 + 2)
            self.assertEqual(lines[-3], compact(subfolder_record(arg_path(root), join(arg_path(root), "d"), 3)))
        finally:
            # Bottom up, without recursion: too deep for shutil.rmtree and os.walk.
            os.remove(os.path.join(chain[-1], "f"))
            for directory in reversed(chain):
                os.rmdir(directory)

    @unittest.skipIf(WINDOWS, "Wine does not show symbolic links as links")
    def test_symbolic_links(self):
        elsewhere = self.tree({"big": 5000, "t": {"g": 7}}, name="elsewhere")
        target = os.path.join(elsewhere, "big")
        root = self.tree({
            "to_file": ("link", target),
            "to_dir": ("link", os.path.join(elsewhere, "t")),
            "dangling": ("link", "missing-target"),
        })
        self.assertEqual(collections.Counter(self.scan(root, "1")), collections.Counter([
            # A link to a file is recorded with size 0: a link adds nothing of
            # its own (its target text is no data), and the target is not counted.
            compact(file_record(join(root, "to_file"), root, 0)),
            # A link to a directory is entered, and also queued below max depth.
            compact(file_record(join(root, "to_dir", "g"), join(root, "to_dir"), 7)),
            compact(file_record(join(root, "to_dir", "g"), join(root, "to_dir"), 7)),
            compact(subfolder_record(root, join(root, "to_dir"), 7)),
            COMPLETE, COMPLETE]))

    def test_a_link_back_to_an_ancestor_is_reported_empty_and_not_entered(self):
        root = self.tree({"sub": {"f": 1, "loop": ("link", "..")}})
        top = arg_path(root)
        sub = join(top, "sub")
        self.assertEqual(collections.Counter(self.scan(top, "0")), collections.Counter([
            compact(file_record(join(sub, "f"), sub, 1)),
            compact(subfolder_record(sub, join(sub, "loop"), 0)),
            compact(subfolder_record(top, sub, 1)),
            COMPLETE, COMPLETE]))

    def test_standard_output_closed_by_its_reader(self):
        root = self.tree({"f": 1})
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = self.vorlith(arg_path(root), "0", stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual(result.returncode, 101)
        self.assertIn(b"failed printing to stdout: ", result.stderr)

    def test_no_standard_output_at_all(self):
        root = self.tree({"f": 1, "s": {"g": 2}})
        command, env = harness.command("vorlith", [arg_path(root), "1"])
        result = subprocess.run(command, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                env=env, timeout=300, preexec_fn=lambda: os.close(1))
        self.assertEqual((result.returncode, result.stderr), (0, b""))


if __name__ == "__main__":
    unittest.main()
