"""penquor: one total line for a folder's tree."""
import os
import unittest

import harness
from harness import arg_path, run

MISSING = b"Error: The specified path does not exist.\n"
USAGE = b"Usage: child <folder_path>\n"


def total_line(n):
    return b"TOTAL_SIZE: %d\n" % n


class PenquorTest(harness.FixtureTestCase):
    def penquor(self, *args, **kwargs):
        return run("penquor", args, **kwargs)

    def assert_total(self, path, expected, **kwargs):
        result = self.penquor(arg_path(path), **kwargs)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, total_line(expected), b""))

    def test_arguments_and_missing_paths(self):
        file = os.path.join(self.tmp, "f")
        harness.make_tree(self.tmp, {"f": 3})
        cases = [
            ([], 1, USAGE),
            ([arg_path(self.tmp), arg_path(self.tmp)], 1, USAGE),
            ([""], 1, MISSING),
            ([arg_path(os.path.join(self.tmp, "nothing-here"))], 1, MISSING),
            ([arg_path(os.path.join(file, "below-a-file"))], 1, MISSING),
        ]
        for args, status, stderr in cases:
            with self.subTest(args=args):
                result = self.penquor(*args)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (status, b"", stderr))

    def test_sums_regular_files_of_the_whole_tree(self):
        root = self.tree({
            "a": 1, "empty": 0, "b": {"c": 10, "d": {"e": 100, "deeper": {"f": 1000}}},
            "emptydir": {}, ".hidden": 7,
        })
        self.assert_total(root, 1118)
        self.assert_total(os.path.join(root, "emptydir"), 0)
        self.assert_total(os.path.join(root, "a"), 1)  # a file as root counts itself

    def test_root_given_with_trailing_separator_or_relative(self):
        root = self.tree({"x": {"y": 5}, "z": 6})
        self.assert_total(root + "/", 11)
        result = self.penquor("root", cwd=self.tmp)
        self.assertEqual((result.returncode, result.stdout), (0, total_line(11)))

    def test_non_ascii_names_and_paths_longer_than_260_units(self):
        deep = {"f": 9}
        for i in range(30):
            deep = {"folder-%02d-%s" % (i, "x" * 10): deep}
        root = self.tree({"deep": deep, "ünïcødé 名前 😀": {"файл": 12}})
        longest = max(len(os.path.join(d, f)) for d, _, fs in os.walk(root) for f in fs)
        self.assertGreater(longest, 300)
        self.assert_total(root, 21)

    def test_totals_beyond_2_to_45_bytes(self):
        # Sparse files: 5 x 8 TiB = 40 TiB.
        root = self.tree({"s%d" % i: 8 << 40 for i in range(5)})
        self.assert_total(root, 5 * (8 << 40))

    @unittest.skipIf(harness.WINDOWS, "Wine does not show symbolic links as links")
    def test_symbolic_links(self):
        big = self.tree({"huge": 5000}, name="elsewhere")
        root = self.tree({
            "f": 10,
            "sub": {"g": 20},
            "to_file": ("link", os.path.join(big, "huge")),
            "to_big_tree": ("link", big),
            "to_ancestor": ("link", ".."),
            "dangling": ("link", "missing-target"),
        })
        self.assert_total(root, 30)
        # A root that is a link: a link to a folder gives the target's total,
        # a link to a file counts nothing, a dangling one does not exist.
        self.assert_total(os.path.join(root, "to_big_tree"), 5000)
        self.assert_total(os.path.join(root, "to_file"), 0)
        result = self.penquor(arg_path(os.path.join(root, "dangling")))
        self.assertEqual((result.returncode, result.stderr), (1, MISSING))

    @unittest.skipUnless(harness.running_as_root(), "needs root to switch to an unprivileged user")
    def test_folders_that_cannot_be_listed_count_nothing(self):
        root = self.tree({"open": {"a": 3}, "closed": {"b": 4000, "inner": {"c": 5}}, "d": 1})
        os.chmod(os.path.join(root, "closed"), 0o311)  # traversable, not listable
        self.assert_total(root, 4, unprivileged=True)
        self.assert_total(os.path.join(root, "closed"), 0, unprivileged=True)

    def test_closed_stdout_still_succeeds(self):
        root = self.tree({"a": 1})
        result = self.penquor(arg_path(root), stdout_closed=True)
        self.assertEqual((result.returncode, result.stderr), (0, b""))

    def test_pipe_closed_by_reader_is_a_fatal_failure(self):
        root = self.tree({"a": 1})
        write_end = harness.closed_pipe()
        try:
            result = self.penquor(arg_path(root), stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual(result.returncode, 101)
        self.assertIn(b"thread 'main' failed at ", result.stderr)
        self.assertIn(b"failed printing to stdout: ", result.stderr)


if __name__ == "__main__":
    unittest.main()
