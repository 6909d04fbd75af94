"""Checks the packages that scripts/package.sh puts in build/packages/.

The .deb is inspected with dpkg-deb and lintian and unpacked into a temporary
folder, where its programs run on a fixture tree and its manual pages render;
the zip is unpacked and its .exe files run under Wine on the same tree and give
the same totals. Nothing is installed on the machine.

PACKAGE_DIR names the folder with the packages (default: build/packages).
Runs under Debian's Python, which has python3-jsonschema.
"""
import glob
import gzip
import json
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest
import zipfile

import jsonschema

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "../.."))
PACKAGE_DIR = os.environ.get("PACKAGE_DIR", os.path.join(ROOT, "build/packages"))
PACKAGE = "disk-usage-toolkit"
PROGRAMS = ("vorlith", "dramsey", "penquor")
SCHEMA_NAME = "vorlith-records.schema.json"

# Sizes chosen so that a sum carries past 32 bits; the big file is sparse.
FIXTURE = {
    "top.bin": 1000,
    "empty-folder": {},
    "photos": {"a.jpg": 4096, "b.jpg": 1, "deeper": {"c.raw": 5 * 2**30}},
    "ünïcødé 名前": {"space and more.txt": 77, "inner": {"x": 3}},
    "zero": {"nothing.txt": 0},
}


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"^project\(\S+ VERSION (\S+)", f.read(), re.M).group(1)


def the_package(pattern):
    found = glob.glob(os.path.join(PACKAGE_DIR, pattern))
    if len(found) != 1:
        raise AssertionError("expected one %s in %s, found %s" % (pattern, PACKAGE_DIR, found))
    return found[0]


def make_tree(root, layout):
    os.makedirs(root)
    for name, value in layout.items():
        path = os.path.join(root, name)
        if isinstance(value, dict):
            make_tree(path, value)
        else:
            with open(path, "wb") as f:
                f.truncate(value)


def tree_totals(layout):
    """The total of the tree and of each of its immediate subfolders."""
    def total(value):
        return sum(map(total, value.values())) if isinstance(value, dict) else value
    return total(layout), {name: total(v) for name, v in layout.items() if isinstance(v, dict)}


def run(command, **options):
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=300,
                          **options)


def wine(command):
    return run(["wine"] + command, env=dict(os.environ, WINEDEBUG="-all"))


class Totals:
    """What the three programs say about the fixture, in terms independent of
    the platform's path form: penquor's total, dramsey's total per subfolder
    name, and vorlith's records by path relative to the root."""

    def __init__(self, test, results, root, sep, schema):
        penquor, dramsey, vorlith = results
        for name, result in (("penquor", penquor), ("dramsey", dramsey), ("vorlith", vorlith)):
            test.assertEqual((result.returncode, result.stderr), (0, b""), name)
        match = re.fullmatch(rb"TOTAL_SIZE: (\d+)\n", penquor.stdout)
        test.assertIsNotNone(match, penquor.stdout)
        self.penquor = int(match.group(1))
        self.dramsey = {}
        for line in dramsey.stdout.decode().splitlines():
            path, total = line.removeprefix("PENQUOR:").rsplit(":", 1)
            self.dramsey[path.removeprefix(root + sep)] = int(total)
        lines = vorlith.stdout.decode().splitlines()
        test.assertEqual(lines[-2:], ['{"status":"complete"}'] * 2)
        self.files, self.folders = {}, {}
        for line in lines:
            record = json.loads(line)
            jsonschema.validate(record, schema, cls=jsonschema.Draft202012Validator)
            relative = lambda key: record[key].removeprefix(root + sep).replace(sep, "/")
            if "file" in record:
                self.files[relative("file")] = record["totalSize"]
            elif "subfolder" in record:
                self.folders[relative("subfolder")] = record["totalSize"]

    def check(self, test, layout):
        total, subfolders = tree_totals(layout)
        test.assertEqual(self.penquor, total)
        test.assertEqual(self.dramsey, subfolders)
        test.assertEqual(sum(v for k, v in self.files.items() if "/" not in k) +
                         sum(v for k, v in self.folders.items() if "/" not in k), total)
        test.assertEqual({k: v for k, v in self.folders.items() if "/" not in k}, subfolders)

    def as_tuple(self):
        return self.penquor, self.dramsey, self.files, self.folders


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.version = project_version()
        cls.tmp = tempfile.mkdtemp(prefix="toolkit-packages-")
        cls.tree = os.path.join(cls.tmp, "tree")
        make_tree(cls.tree, FIXTURE)
        cls.deb = the_package("*.deb")
        cls.unpacked = os.path.join(cls.tmp, "deb")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.unpacked], check=True)
        cls.usr = os.path.join(cls.unpacked, "usr")
        with open(os.path.join(cls.usr, "share", PACKAGE, SCHEMA_NAME)) as f:
            cls.schema = json.load(f)
        cls.native = None

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def native_totals(self):
        if PackageTest.native is None:
            results = [run([os.path.join(self.usr, "bin", name), self.tree] + extra)
                       for name, extra in (("penquor", []), ("dramsey", []), ("vorlith", ["1"]))]
            PackageTest.native = Totals(self, results, self.tree, "/", self.schema)
        return PackageTest.native

    def test_each_package_carries_the_project_version(self):
        for pattern in ("%s_%s_*.deb", "%s-%s-linux-*.tar.gz", "%s-%s-win64.zip"):
            with self.subTest(pattern=pattern):
                the_package(pattern % (PACKAGE, self.version))

    def test_deb_control_fields(self):
        info = run(["dpkg-deb", "--info", self.deb])
        self.assertEqual(info.returncode, 0, info.stderr)
        field = lambda name: subprocess.run(["dpkg-deb", "--field", self.deb, name], check=True,
                                            capture_output=True, text=True).stdout.strip()
        self.assertEqual(field("Package"), PACKAGE)
        self.assertEqual(field("Version"), self.version)
        self.assertEqual(field("Section"), "utils")
        self.assertEqual(field("Architecture"), subprocess.run(
            ["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip())
        # Computed by dpkg-shlibdeps from what the programs link.
        self.assertRegex(field("Depends"), r"\blibc6 \(>= [\d.]+\)")
        self.assertRegex(field("Depends"), r"\blibstdc\+\+6 \(>= [\d.]+\)")
        synopsis, *extended = field("Description").splitlines()
        self.assertTrue(synopsis)
        self.assertTrue(all(p in "\n".join(extended) for p in PROGRAMS), extended)

    def test_lintian_finds_no_error(self):
        result = run(["lintian", "--fail-on", "error", "--no-tag-display-limit", self.deb])
        errors = [line for line in result.stdout.decode().splitlines() if line.startswith("E:")]
        self.assertEqual((result.returncode, errors), (0, []), result.stdout + result.stderr)

    def test_installed_programs_give_the_fixture_totals(self):
        self.native_totals().check(self, FIXTURE)

    def test_manual_pages_render_and_name_installed_places(self):
        for name in PROGRAMS:
            with self.subTest(page=name):
                page = os.path.join(self.usr, "share/man/man1", name + ".1.gz")
                result = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="80"))
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                text = result.stdout.decode()
                for heading in ("NAME", "SYNOPSIS", "OUTPUT", "STANDARD ERROR", "EXIT STATUS",
                                "EXAMPLES"):
                    self.assertRegex(text, r"(?m)^%s$" % heading)
                self.assertIn("%s %s" % (PACKAGE, self.version), text)
                with gzip.open(page, "rt") as f:
                    roff = f.read().replace("\\&", "")  # roff's zero-width breaks
                # Every installed place a page names is in the package.
                for place in re.findall(r"/usr/share/%s/[\w./-]+\w" % PACKAGE, roff):
                    self.assertTrue(os.path.exists(self.unpacked + place), place)
        with gzip.open(os.path.join(self.usr, "share/man/man1/vorlith.1.gz"), "rt") as f:
            roff = f.read().replace("\\&", "")
        self.assertIn("/usr/share/%s/%s" % (PACKAGE, SCHEMA_NAME), roff)
        self.assertIn("/usr/share/%s/viewer/index.html" % PACKAGE, roff)

    def test_tarball_holds_what_the_deb_installs(self):
        with tarfile.open(the_package("*.tar.gz")) as tar:
            names = {"/".join(n.split("/")[1:]) for n in tar.getnames()}
        deb_files = {os.path.relpath(os.path.join(d, f), self.usr)
                     for d, _, files in os.walk(self.usr) for f in files}
        self.assertEqual({n for n in names if n and not n.endswith("/")} & deb_files, deb_files)

    def test_zip_exe_files_give_the_same_totals_under_wine(self):
        folder = os.path.join(self.tmp, "zip")
        with zipfile.ZipFile(the_package("*-win64.zip")) as archive:
            archive.extractall(folder)
        top = os.path.join(folder, "%s-%s-win64" % (PACKAGE, self.version))
        for name in ["README.md", "LICENSE", SCHEMA_NAME] + [p + ".exe" for p in PROGRAMS]:
            self.assertTrue(os.path.isfile(os.path.join(top, name)), name)
        if os.path.isdir(os.path.join(ROOT, "viewer")):
            self.assertTrue(os.path.isfile(os.path.join(top, "viewer", "index.html")))
        root = "Z:" + self.tree.replace("/", "\\")
        results = [wine([os.path.join(top, name + ".exe"), root] + extra)
                   for name, extra in (("penquor", []), ("dramsey", []), ("vorlith", ["1"]))]
        windows = Totals(self, results, root, "\\", self.schema)
        windows.check(self, FIXTURE)
        self.assertEqual(windows.as_tuple(), self.native_totals().as_tuple())


if __name__ == "__main__":
    unittest.main()
