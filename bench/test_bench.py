#!/usr/bin/env python3
"""Tests of the benchmark's own parts: the generator, the limit program, the
parsers of other tools' output and the checks. Run: python3 bench/test_bench.py
(a few seconds; needs cc, du and ncdu)."""

import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import bench      # noqa: E402
import gentree    # noqa: E402

STRACE_SUMMARY = """\
% time     seconds  usecs/call     calls    errors syscall
------ ----------- ----------- --------- --------- ----------------
 68.91    0.013271           4      3003           statx
 18.53    0.003569           5       600           getdents64
  7.02    0.001352           4       302         2 openat
  0.00    0.000000           0         1         1 access
------ ----------- ----------- --------- --------- ----------------
100.00    0.019258           4      3906         3 total
"""


class WinePlan(unittest.TestCase):
    def test_each_build_gets_penquor_and_vorlith_0_and_1_under_its_own_label(self):
        with tempfile.TemporaryDirectory() as tmp:
            builds = {}
            for name in ("after", "before"):
                builds[name] = os.path.join(tmp, name)
                os.mkdir(builds[name])
                for prog in ("penquor", "vorlith"):
                    open(os.path.join(builds[name], prog + ".exe"), "w").close()
            args = bench.parse_args(["--tree", "t", "--work", "w", "--bin", "b", "--limit", "l",
                                     "--wine-bin", builds["after"],
                                     "--wine-before-bin", builds["before"]])
            m = dict(total=10, scanner_regular_bytes=7, scanner_file_link_target_bytes=2,
                     scanner_file_link_own_bytes=1)
            plan = bench.wine_plan(args, {"penquor": "/n/penquor"}, m, "/r/t")
        rows = [(run.label, run.command.argv, run.expected, run.build) for run in plan]
        self.assertEqual(rows, [
            ("penquor (native)", ["/n/penquor", "/r/t"], 10, "native"),
            ("wine penquor.exe", ["wine", os.path.join(builds["after"], "penquor.exe"),
                                  "Z:\\r\\t"], 9, "wine"),
            ("wine vorlith.exe 0", ["wine", os.path.join(builds["after"], "vorlith.exe"),
                                    "Z:\\r\\t", "0"], 9, "wine"),
            ("wine vorlith.exe 1", ["wine", os.path.join(builds["after"], "vorlith.exe"),
                                    "Z:\\r\\t", "1"], 9, "wine"),
            ("wine penquor.exe (before)", ["wine", os.path.join(builds["before"], "penquor.exe"),
                                           "Z:\\r\\t"], 9, "wine (before)"),
            ("wine vorlith.exe 0 (before)", ["wine", os.path.join(builds["before"], "vorlith.exe"),
                                             "Z:\\r\\t", "0"], 9, "wine (before)"),
            ("wine vorlith.exe 1 (before)", ["wine", os.path.join(builds["before"], "vorlith.exe"),
                                             "Z:\\r\\t", "1"], 9, "wine (before)"),
        ])
        self.assertTrue(all(run.command.env["WINEDEBUG"] == "-all" for run in plan[1:]))
        self.assertEqual([run.label for run in plan if run.reference],
                         ["penquor (native)", "wine penquor.exe", "wine penquor.exe (before)"])


class Parsers(unittest.TestCase):
    def test_strace_summary_with_and_without_error_column(self):
        total, rows = bench.parse_strace_summary(STRACE_SUMMARY)
        self.assertEqual(total, 3906)
        self.assertEqual(rows[:3], [(3003, "statx"), (600, "getdents64"), (302, "openat")])

    def test_strace_summary_without_total_line_adds_the_rows(self):
        text = "\n".join(STRACE_SUMMARY.splitlines()[:4])
        self.assertEqual(bench.parse_strace_summary(text)[0], 3603)

    def test_time_v_peak(self):
        text = "\tCommand being timed: \"x\"\n\tMaximum resident set size (kbytes): 2048\n"
        self.assertEqual(bench.parse_time_v(text), 2 * 1024 * 1024)
        self.assertIsNone(bench.parse_time_v("killed"))

    def test_total_line_must_stand_alone(self):
        self.assertEqual(bench.parse_total_line("TOTAL_SIZE: 18446744073709551615\n"),
                         2 ** 64 - 1)
        self.assertIsNone(bench.parse_total_line("TOTAL_SIZE: -1\n"))
        self.assertIsNone(bench.parse_total_line("TOTAL_SIZE: 12 B\n"))

    def test_dramsey_lines_with_colons_in_names(self):
        got, bad = bench.parse_dramsey(
            "PENQUOR:/r/a:b:12\nPENQUOR:/r/c:0\nnoise\nPENQUOR:/r/d:x\n", "/r")
        self.assertEqual(got, {"a:b": 12, "c": 0})
        self.assertEqual(bad, ["noise", "PENQUOR:/r/d:x"])

    def test_vorlith_root_sum_counts_only_the_roots_records(self):
        lines = [
            '{"file":"/r/a","parent":"/r","totalSize":5}',
            '{"file":"/r/s/b","parent":"/r/s","totalSize":7}',
            '{"progress":50.0,"parent":"/r"}',
            '{"parent":"/r","subfolder":"/r/s","totalSize":7}',
            '{"status":"complete"}',
            '{"status":"complete"}',
        ]
        s = bench.scan_vorlith(lines, "/r")
        self.assertEqual((s["root_sum"], s["files"], s["subfolders"], s["complete"]), (12, 2, 1, 2))
        self.assertEqual((s["after_complete"], s["unreadable"]), (0, 0))

    def test_vorlith_records_after_completion_and_broken_lines(self):
        lines = ['{"status":"complete"}', '{"file":"/r/a","parent":"/r","totalSize":1}',
                 '{"file":"/r/b","par', '[1]', '{"status":"complete"}']
        s = bench.scan_vorlith(lines, "/r")
        self.assertEqual((s["after_complete"], s["unreadable"], s["complete"]), (1, 2, 2))


class Pipeline(unittest.TestCase):
    def test_pipe_reaches_the_reader_and_ends(self):
        with tempfile.TemporaryFile() as out:
            wall, _, statuses = bench.run_pipeline([["printf", "a\\nb\\nc\\n"], ["wc", "-l"]],
                                                   stdout=out)
            out.seek(0)
            self.assertEqual(out.read().strip(), b"3")
        self.assertEqual(statuses, [0, 0])
        self.assertLess(wall, 10)

    def test_failure_status_is_reported(self):
        self.assertEqual(bench.run_pipeline([["sh", "-c", "exit 3"]])[2], [3])


class Generator(unittest.TestCase):
    def test_same_seed_same_tree_other_seed_other_tree(self):
        a = gentree.plan(7, 2000, 200)
        self.assertEqual(a, gentree.plan(7, 2000, 200))
        self.assertNotEqual(a, gentree.plan(8, 2000, 200))

    def test_depth_and_names(self):
        dirs, files, hardlinks, symlinks = gentree.plan(3, 5000, 2000)
        self.assertLessEqual(max(d.count("/") + 1 for d in dirs[1:]), gentree.MAX_DIR_LEVEL)
        names = [os.path.basename(p) for p, _ in files]
        for n in names:
            self.assertEqual(n, n.lower())
            self.assertFalse(n.endswith((".", " ")))
        paths = [p for p, _ in files] + [d for _, d in hardlinks] + [l for l, _ in symlinks]
        self.assertEqual(len(paths), len(set(paths)))
        self.assertTrue(all("/" in l for l, _ in symlinks), "no link directly in the root")


class Tree(unittest.TestCase):
    """A real small tree: the limit program, du, ncdu and the tally must agree."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="bench-test-")
        cls.root = os.path.join(cls.tmp, "tree")
        subprocess.check_call([sys.executable, os.path.join(HERE, "gentree.py"), cls.root,
                               "--files", "3000", "--seed", "5"], stderr=subprocess.DEVNULL)
        with open(cls.root + ".manifest.json") as f:
            cls.m = json.load(f)
        cls.limit = os.path.join(cls.tmp, "limit")
        subprocess.check_call(["cc", "-O2", "-Wall", "-Werror", "-o", cls.limit,
                               os.path.join(HERE, "limit.c")])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_tree_has_the_awkward_entries(self):
        self.assertGreater(self.m["hardlinked_names"], 0)
        self.assertGreater(self.m["links"], 0)
        self.assertGreater(self.m["scanner_regular_bytes"], self.m["total"],
                           "a folder link should add a tree for the scanner")
        self.assertNotEqual(self.m["total"], self.m["unique_total"])

    def test_regeneration_reuses_the_tree(self):
        marker = os.path.join(self.root, "marker")
        open(marker, "w").close()
        try:
            subprocess.check_call([sys.executable, os.path.join(HERE, "gentree.py"), self.root,
                                   "--files", "3000", "--seed", "5"], stderr=subprocess.DEVNULL)
            self.assertTrue(os.path.exists(marker))
        finally:
            os.unlink(marker)

    def test_limit_program_total_and_counts(self):
        # One thread, and threads sharing a stack of folders: the same figures.
        for threads in ([], ["-j", "1"], ["-j", "4"]):
            p = subprocess.run([self.limit, "-v", *threads, self.root], capture_output=True,
                               text=True, check=True)
            self.assertEqual(p.stdout, f"TOTAL_SIZE: {self.m['total']}\n", threads)
            self.assertEqual(p.stderr.split(),
                             ["files", str(self.m["files"]), "dirs", str(self.m["dirs"]),
                              "links", str(self.m["links"])], threads)

    def test_limit_with_type_tests_totals_what_links_lead_to(self):
        # Each name's size as a query that follows links sees it: a link to a
        # file counts its target, a link to a folder adds nothing (not entered).
        expected = 0
        for folder, subfolders, files in os.walk(self.root):
            for name in subfolders + files:
                try:
                    st = os.stat(os.path.join(folder, name))
                except OSError:
                    continue
                if stat.S_ISREG(st.st_mode):
                    expected += st.st_size
        for threads in ([], ["-j", "4"]):
            p = subprocess.run([self.limit, "-t", *threads, self.root], capture_output=True,
                               text=True, check=True)
            self.assertEqual(p.stdout, f"TOTAL_SIZE: {expected}\n", threads)

    def test_du_matches_its_explanation(self):
        out = subprocess.check_output(["du", "-sb", self.root], text=True)
        self.assertEqual(int(out.split()[0]),
                         self.m["unique_total"] + self.m["dir_bytes"] + self.m["link_bytes"])

    @unittest.skipUnless(shutil.which("ncdu"), "ncdu missing")
    def test_ncdu_export_total_matches_du(self):
        export = os.path.join(self.tmp, "ncdu.json")
        subprocess.check_call(["ncdu", "-0", "-o", export, self.root])
        du = int(subprocess.check_output(["du", "-sb", self.root], text=True).split()[0])
        self.assertEqual(bench.parse_ncdu_export(export), du)

    def run_bench(self, bindir):
        work = tempfile.mkdtemp(dir=self.tmp)
        p = subprocess.run([sys.executable, os.path.join(HERE, "bench.py"), "--tree", self.root,
                            "--work", work, "--bin", bindir, "--limit", self.limit,
                            "--rounds", "1", "--hf-runs", "0", "--no-strace"],
                           capture_output=True, text=True)
        return p.returncode, p.stdout, p.stderr

    def fake_programs(self, penquor_total=None):
        bindir = tempfile.mkdtemp(dir=self.tmp)

        def put(name, body):
            path = os.path.join(bindir, name)
            with open(path, "w") as f:
                f.write(textwrap.dedent(body))
            os.chmod(path, 0o755)

        if penquor_total is None:
            os.symlink(self.limit, os.path.join(bindir, "penquor"))
        else:
            put("penquor", f"#!/bin/sh\necho 'TOTAL_SIZE: {penquor_total}'\n")
        put("dramsey", f"""\
            #!/bin/sh
            for d in "$1"/*/; do
              d="${{d%/}}"; [ -L "$d" ] && continue
              echo "PENQUOR:$d:$({self.limit} "$d" | cut -d' ' -f2)"
            done
            """)
        # Scanner stand-in: enters folder links, reports file links at their own size.
        put("vorlith", f"""\
            #!{sys.executable}
            import json, os, sys
            def visit(p):
                total, entries = 0, list(os.scandir(p))
                for e in entries:
                    if e.is_file() and not e.is_dir():
                        size = e.stat(follow_symlinks=False).st_size
                        print(json.dumps({{"file": e.path, "parent": p, "totalSize": size}}))
                        total += size
                for e in entries:
                    if e.is_dir():
                        sub = visit(e.path)
                        print(json.dumps({{"parent": p, "subfolder": e.path, "totalSize": sub}}))
                        total += sub
                return total
            visit(sys.argv[1])
            print('{{"status":"complete"}}\\n{{"status":"complete"}}')
            """)
        return bindir

    def test_missing_programs_are_skipped(self):
        rc, out, err = self.run_bench(os.path.join(self.tmp, "nothing-here"))
        self.assertEqual(rc, 0, err)
        self.assertIn("penquor is skipped", err)
        self.assertIn("no target measured", out)
        self.assertNotIn("MISMATCH", out)

    def test_correct_programs_agree(self):
        rc, out, err = self.run_bench(self.fake_programs())
        self.assertEqual(rc, 0, out + err)
        self.assertNotIn("MISMATCH", out)
        for label in ("penquor", "dramsey", "vorlith 0", "vorlith 3", "du -sb", "gdu"):
            self.assertRegex(out, rf"OK +{label}")
        self.assertIn("file links at their own lstat size", out)

    def test_wrong_total_is_caught(self):
        rc, out, _ = self.run_bench(self.fake_programs(penquor_total=self.m["total"] + 1))
        self.assertEqual(rc, 2)
        self.assertRegex(out, r"MISMATCH +penquor")


if __name__ == "__main__":
    unittest.main()
