"""dramsey: one total line for every immediate subfolder."""
import os
import unittest

import harness
from harness import arg_path, join, run

MISSING = b"Error: The specified path does not exist.\n"
USAGE = b"Usage: dramsey <folder_path>\n"


def parse(stdout):
    """The report lines as a dict path -> total; the total follows the last ':'."""
    lines = stdout.decode("utf-8").splitlines()
    result = {}
    for line in lines:
        assert line.startswith("PENQUOR:"), line
        path, _, total = line[len("PENQUOR:"):].rpartition(":")
        assert path not in result, "duplicate line for " + path
        result[path] = int(total)
    return result


class DramseyTest(harness.FixtureTestCase):
    def dramsey(self, *args, **kwargs):
        return run("dramsey", args, **kwargs)

    def report(self, folder, **kwargs):
        result = self.dramsey(arg_path(folder), **kwargs)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return parse(result.stdout)

    def test_arguments_missing_paths_and_a_file(self):
        harness.make_tree(self.tmp, {"f": 3})
        cases = [
            ([], 1, USAGE),
            (["a", "b"], 1, USAGE),
            ([""], 1, MISSING),
            ([arg_path(os.path.join(self.tmp, "nothing-here"))], 1, MISSING),
        ]
        for args, status, stderr in cases:
            with self.subTest(args=args):
                result = self.dramsey(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (status, b"", stderr))
        # A regular file exists, but cannot be listed: a fatal failure, nothing on stdout.
        result = self.dramsey(arg_path(os.path.join(self.tmp, "f")))
        self.assertEqual((result.returncode, result.stdout), (101, b""))
        self.assertIn(b"thread 'main' failed at ", result.stderr)

    def test_totals_of_subfolders_only(self):
        root = self.tree({
            "loose": 1000,
            "a": {"x": 1, "y": {"z": 2}},
            "empty": {},
            ".hidden": {"h": 7},
            "onlydirs": {"d1": {}, "d2": {"d3": {}}},
        })
        shown = arg_path(root)
        self.assertEqual(self.report(root), {
            join(shown, "a"): 3, join(shown, "empty"): 0, join(shown, ".hidden"): 7,
            join(shown, "onlydirs"): 0,
        })
        self.assertEqual(self.report(os.path.join(root, "empty")), {})
        self.assertEqual(self.report(os.path.join(root, "a", "y")), {})

    def test_trailing_separator_is_not_doubled(self):
        root = self.tree({"sub": {"f": 4}})
        result = self.dramsey(arg_path(root) + harness.SEP)
        self.assertEqual(parse(result.stdout), {join(arg_path(root), "sub"): 4})

    @unittest.skipIf(harness.WINDOWS, "Wine does not show symbolic links as links")
    def test_symbolic_links(self):
        target = self.tree({"t": 50, "inner_link": ("link", "..")}, name="target")
        root = self.tree({
            "real": {"r": 5},
            "to_dir": ("link", target),
            "to_file": ("link", os.path.join(target, "t")),
            "dangling": ("link", "missing-target"),
        })
        self.assertEqual(self.report(root), {
            join(root, "real"): 5, join(root, "to_dir"): 50,
        })

    @unittest.skipIf(harness.WINDOWS, "Wine cannot give a name an unpaired surrogate")
    def test_names_with_the_same_text_give_one_line_with_the_later_total(self):
        root = self.tree({})
        for name, size in ((b"a\xff", 1), (b"a\xfe", 20)):
            folder = os.path.join(os.fsencode(root), name)
            os.mkdir(folder)
            with open(os.path.join(folder, b"f"), "wb") as f:
                f.write(b"x" * size)
        later = os.listdir(os.fsencode(root))[-1]  # the order the listing gives
        expected = 1 if later == b"a\xff" else 20
        self.assertEqual(self.report(root), {join(root, "a\ufffd"): expected})

    @unittest.skipUnless(harness.running_as_root(), "needs root to switch to an unprivileged user")
    def test_subfolder_that_cannot_be_listed_gets_zero(self):
        root = self.tree({"open": {"a": 3, "shut": {"b": 40}}, "closed": {"c": 4000}})
        os.chmod(os.path.join(root, "closed"), 0o311)
        os.chmod(os.path.join(root, "open", "shut"), 0o311)
        shown = arg_path(root)
        self.assertEqual(self.report(root, unprivileged=True),
                         {join(shown, "open"): 3, join(shown, "closed"): 0})

    def test_order_differs_between_runs_while_the_lines_do_not(self):
        root = self.tree({"sub%02d" % i: {"f": i} for i in range(24)})
        orders = set()
        reports = []
        for _ in range(6):
            result = self.dramsey(arg_path(root))
            self.assertEqual(result.returncode, 0)
            orders.add(result.stdout)
            reports.append(parse(result.stdout))
        self.assertTrue(all(r == reports[0] for r in reports))
        self.assertEqual(len(reports[0]), 24)
        self.assertGreater(len(orders), 1, "every run printed the lines in the same order")

    def test_pipe_closed_by_reader_is_a_fatal_failure(self):
        root = self.tree({"sub": {"f": 1}})
        write_end = harness.closed_pipe()
        try:
            result = self.dramsey(arg_path(root), stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual(result.returncode, 101)
        self.assertIn(b"failed printing to stdout: ", result.stderr)

    def test_closed_stdout_still_succeeds(self):
        root = self.tree({"sub": {"f": 1}})
        result = self.dramsey(arg_path(root), stdout_closed=True)
        self.assertEqual((result.returncode, result.stderr), (0, b""))


if __name__ == "__main__":
    unittest.main()
