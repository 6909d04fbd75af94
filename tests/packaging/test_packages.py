"""Checks the packages that scripts/package.sh puts in build/packages/.

The .deb is inspected with dpkg-deb and lintian and unpacked into a temporary
folder, where its programs run on a fixture tree and its manual pages render;
the zip is unpacked and its .exe files run under Wine on the same tree and give
the same totals. The MSI is installed, upgraded and removed in a Wine prefix of
the test's own, and read with msiinfo for what Wine does not do as Windows
does. Nothing is installed on the machine.

PACKAGE_DIR names the folder with the packages (default: build/packages).
Runs under Debian's Python, which has python3-jsonschema and python3-pefile.
"""
import glob
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

import jsonschema
import pefile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "../.."))
PACKAGE_DIR = os.environ.get("PACKAGE_DIR", os.path.join(ROOT, "build/packages"))
PACKAGE = "disk-usage-toolkit"
PROGRAMS = ("vorlith", "dramsey", "penquor")
SCHEMA_NAME = "vorlith-records.schema.json"
MAKE_MSI = os.path.join(ROOT, "installer/make_msi.py")
WINE_SERVER_SCRIPT = os.path.join(ROOT, "scripts/wine_server.sh")
# Where the MSI installs, as Windows names it.
INSTALL_DIR = "C:\\Program Files\\%s\\" % PACKAGE
SHORTCUT = "Disk-usage scan viewer.lnk"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
ENVIRONMENT_KEY = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\Environment"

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


def license_copyright():
    with open(os.path.join(ROOT, "LICENSE")) as f:
        return re.search(r"^Copyright .*$", f.read(), re.M).group(0)


def msi_table(msi, table):
    """The rows of one table of an MSI, as dictionaries by column name."""
    text = subprocess.run(["msiinfo", "export", msi, table], check=True, capture_output=True,
                          text=True).stdout
    # Column names, column types, the table's name and keys, then the rows.
    columns, _, _, *rows = text.split("\r\n" if "\r\n" in text else "\n")
    return [dict(zip(columns.split("\t"), row.split("\t"))) for row in rows if row]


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


def non_empty(path):
    """The entries of a PATH without the empty ones. Wine's installer takes out
    the folder it added but leaves its separator, and Wine's cmd stops looking
    at an empty entry, so the checks of the PATH after a removal compare
    entries, and penquor.exe is run by its bare name after the first install
    only."""
    return [entry for entry in path if entry]


def files_below(folder):
    return {os.path.relpath(os.path.join(d, f), folder) for d, _, files in os.walk(folder)
            for f in files}


class WinePrefix:
    """A Wine prefix of its own in a new folder, so that installing touches
    nothing of the machine's Wine. Its wineserver is stopped by close()."""

    def __init__(self, folder):
        self.folder = folder
        self.cwd = os.path.dirname(folder)
        self.env = dict(os.environ, WINEPREFIX=folder, WINEDEBUG="-all",
                        # No Mono or Gecko installers on the first start, and no
                        # menu entries on this machine for the Start-menu ones.
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        result = run(["wineboot", "-i"], env=self.env, cwd=self.cwd)
        if result.returncode != 0:
            raise AssertionError("wineboot -i failed: %r" % result.stderr)
        # A server that stays until close() (scripts/wine_server.sh), once the
        # one that wineboot started has quit.
        run(["wineserver", "-w"], env=self.env, cwd=self.cwd)
        run(["bash", WINE_SERVER_SCRIPT], env=self.env, cwd=self.cwd)

    def close(self):
        run(["wineserver", "-k"], env=self.env)

    def wine(self, *command):
        return run(["wine"] + list(command), env=self.env, cwd=self.cwd)

    def msiexec(self, *arguments):
        result = self.wine("msiexec", *arguments)
        return result.returncode, result.stderr

    def registry_values(self, key, *options):
        """{(key, name): data} as reg query lists them."""
        result = self.wine("reg", "query", key, *options)
        values, key = {}, None
        for line in result.stdout.decode(errors="replace").splitlines():
            if line.startswith("HKEY_"):
                key = line
            elif line.startswith("    "):
                name, _, data = (line.strip().split("    ", 2) + ["", ""])[:3]
                values[key, name] = data.strip()
        return values

    def system_path(self):
        """The machine's PATH variable, split at its separators."""
        values = self.registry_values(ENVIRONMENT_KEY, "/v", "PATH")
        return [data for (_, name), data in values.items() if name == "PATH"][0].split(";")

    def installed_versions(self):
        """The versions of the toolkit that Windows' list of programs holds."""
        values = self.registry_values(UNINSTALL_KEY, "/s")
        return sorted(values.get((key, "DisplayVersion"), "?") for key, name in values
                      if name == "DisplayName" and values[key, name] == "Disk-usage toolkit")

    def start_menu_entries(self):
        """The viewer's Start-menu entry wherever it is: the all-users menu or
        the user's."""
        return glob.glob(os.path.join(self.folder, "drive_c", "ProgramData", "Microsoft",
                                      "Windows", "Start Menu", "Programs", SHORTCUT)) + \
            glob.glob(os.path.join(self.folder, "drive_c", "users", "*", "AppData", "Roaming",
                                   "Microsoft", "Windows", "Start Menu", "Programs", SHORTCUT))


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

    def zip_contents(self):
        """The folder of the unpacked zip (unpacked once)."""
        top = os.path.join(self.tmp, "zip", "%s-%s-win64" % (PACKAGE, self.version))
        if not os.path.isdir(top):
            with zipfile.ZipFile(the_package("*-win64.zip")) as archive:
                archive.extractall(os.path.dirname(top))
        return top

    def test_each_package_carries_the_project_version(self):
        for pattern in ("%s_%s_*.deb", "%s-%s-linux-*.tar.gz", "%s-%s-win64.zip",
                        "%s-%s-win64.msi"):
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

    def test_sha256sums_cover_each_package(self):
        with open(os.path.join(PACKAGE_DIR, "SHA256SUMS")) as f:
            sums = dict(reversed(line.rstrip("\n").split("  ", 1)) for line in f)
        self.assertEqual(set(sums), set(os.listdir(PACKAGE_DIR)) - {"SHA256SUMS"})
        for name, digest in sums.items():
            with open(os.path.join(PACKAGE_DIR, name), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)

    def test_lintian_finds_no_error_and_no_missing_hardening(self):
        result = run(["lintian", "--fail-on", "error", "--display-info", "--no-tag-display-limit",
                      self.deb])
        lines = result.stdout.decode().splitlines()
        errors = [line for line in lines if line.startswith("E:")]
        # Every call of memcpy, memmove, memset and poll in the programs has a
        # size that is either unknown to the compiler or checked while
        # compiling, so fortification adds no checked call, and lintian (like
        # hardening-check) calls that unfortified.
        hardening = [line for line in lines
                     if " hardening-" in line and " hardening-no-fortify-functions " not in line]
        self.assertEqual((result.returncode, errors, hardening), (0, [], []),
                         result.stdout + result.stderr)

    def test_linux_programs_are_hardened(self):
        # PIE, stack protector, full RELRO and immediate binding, as Debian 12
        # builds (control-flow protection came later); fortification: see above.
        for name in PROGRAMS:
            with self.subTest(program=name):
                result = run(["hardening-check", "--nofortify", "--nocfprotection",
                              os.path.join(self.usr, "bin", name)])
                self.assertEqual(result.returncode, 0, result.stdout.decode())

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
        top = self.zip_contents()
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

    def test_exe_files_carry_version_information(self):
        copyright_line = license_copyright()
        numbers = tuple(int(n) for n in self.version.split("."))
        descriptions = set()
        for name in PROGRAMS:
            with self.subTest(program=name):
                pe = pefile.PE(os.path.join(self.zip_contents(), name + ".exe"))
                fixed = pe.VS_FIXEDFILEINFO[0]
                for high, low in ((fixed.FileVersionMS, fixed.FileVersionLS),
                                  (fixed.ProductVersionMS, fixed.ProductVersionLS)):
                    self.assertEqual((high >> 16, high & 0xFFFF, low >> 16), numbers[:3])
                strings = {key.decode(): value.decode()
                           for info in pe.FileInfo[0] if info.Key == b"StringFileInfo"
                           for table in info.StringTable for key, value in table.entries.items()}
                self.assertEqual(strings["FileVersion"], self.version)
                self.assertEqual(strings["ProductVersion"], self.version)
                self.assertEqual(strings["ProductName"], "Disk-usage toolkit")
                self.assertEqual(strings["LegalCopyright"], copyright_line)
                self.assertEqual(strings["OriginalFilename"], name + ".exe")
                self.assertTrue(strings["FileDescription"])
                descriptions.add(strings["FileDescription"])
        self.assertEqual(len(descriptions), len(PROGRAMS))

    def test_exe_files_keep_address_randomisation_and_no_execute_data(self):
        wanted = ("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE",
                  "IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA", "IMAGE_DLLCHARACTERISTICS_NX_COMPAT")
        for name in PROGRAMS:
            with self.subTest(program=name):
                pe = pefile.PE(os.path.join(self.zip_contents(), name + ".exe"), fast_load=True)
                flags = pe.OPTIONAL_HEADER.DllCharacteristics
                self.assertEqual([f for f in wanted if not flags & pefile.DLL_CHARACTERISTICS[f]],
                                 [])
                # Randomisation needs the relocations that the image keeps.
                self.assertFalse(pe.FILE_HEADER.Characteristics &
                                 pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"])

    def test_msi_tables(self):
        # What the install under Wine cannot show as Windows does it.
        msi = the_package("*-win64.msi")
        properties = {row["Property"]: row["Value"] for row in msi_table(msi, "Property")}
        self.assertEqual(properties["ProductVersion"], self.version)
        # Per machine: the all-users Program Files, Start menu and PATH.
        self.assertEqual(properties["ALLUSERS"], "1")
        summary = run(["msiinfo", "suminfo", msi]).stdout.decode()
        self.assertRegex(summary, r"(?m)^Template: x64;1033$")
        # The Start-menu entry opens the installed page.
        shortcut, = msi_table(msi, "Shortcut")
        page, = [row for row in msi_table(msi, "File") if row["FileName"] == "index.html"]
        self.assertEqual((shortcut["Directory_"], shortcut["Target"]),
                         ("ProgramMenuFolder", "[#%s]" % page["File"]))
        # The machine's PATH gains the programs' folder, appended, and loses it
        # on removal.
        environment, = msi_table(msi, "Environment")
        self.assertEqual((environment["Name"], environment["Value"]),
                         ("=-*PATH", "[~];[INSTALLDIR]"))
        components = {row["Component"]: row for row in msi_table(msi, "Component")}
        self.assertEqual(components[environment["Component_"]]["Directory_"], "INSTALLDIR")
        sequence = {row["Action"] for row in msi_table(msi, "InstallExecuteSequence")}
        self.assertLessEqual({"WriteEnvironmentStrings", "RemoveEnvironmentStrings",
                              "FindRelatedProducts", "RemoveExistingProducts"}, sequence)
        # An earlier version found by the upgrade code is removed first.
        upgrade = [row for row in msi_table(msi, "Upgrade")
                   if row["ActionProperty"] == "WIX_UPGRADE_DETECTED"]
        self.assertEqual([(row["UpgradeCode"], row["VersionMax"]) for row in upgrade],
                         [(properties["UpgradeCode"], self.version)])

    def test_msi_installs_upgrades_and_uninstalls_under_wine(self):
        msi = the_package("*-win64.msi")
        # A later version of the same files, which must replace this one.
        later_version = "%d.0.0" % (int(self.version.split(".")[0]) + 1)
        later = os.path.join(self.tmp, "later.msi")
        subprocess.run([sys.executable, MAKE_MSI, "--version", later_version, "--contents",
                        self.zip_contents(), "--output", later], check=True)
        installed = os.path.join(self.tmp, "wine", "drive_c", "Program Files", PACKAGE)
        root = "Z:" + self.tree.replace("/", "\\")
        prefix = WinePrefix(os.path.join(self.tmp, "wine"))
        try:
            path_before = prefix.system_path()
            # By its bare name, as a user types it: found through PATH or not at all.
            penquor = lambda: prefix.wine("cmd", "/c", "penquor.exe", root)
            self.assertNotIn(b"TOTAL_SIZE", penquor().stdout)

            self.assertEqual(prefix.msiexec("/i", msi, "/qn"), (0, b""))
            self.assertEqual(prefix.installed_versions(), [self.version])
            self.assertEqual(files_below(installed), files_below(self.zip_contents()))
            self.assertEqual(prefix.system_path(), path_before + [INSTALL_DIR])
            result = penquor()
            self.assertEqual((result.returncode, result.stdout, result.stderr),
                             (0, b"TOTAL_SIZE: %d\n" % tree_totals(FIXTURE)[0], b""))
            entries = prefix.start_menu_entries()
            self.assertEqual(len(entries), 1, entries)
            with open(entries[0], "rb") as f:
                link = f.read()
            self.assertTrue(any(("viewer\\index.html").encode(encoding) in link
                                for encoding in ("ascii", "utf-16-le")), link)

            # The upgrade removes this version first: one product, one PATH entry.
            self.assertEqual(prefix.msiexec("/i", later, "/qn"), (0, b""))
            self.assertEqual(prefix.installed_versions(), [later_version])
            self.assertEqual(files_below(installed), files_below(self.zip_contents()))
            self.assertEqual(non_empty(prefix.system_path()),
                             non_empty(path_before) + [INSTALL_DIR])
            self.assertEqual(len(prefix.start_menu_entries()), 1)

            self.assertEqual(prefix.msiexec("/x", later, "/qn"), (0, b""))
            self.assertEqual(prefix.installed_versions(), [])
            self.assertFalse(os.path.exists(installed))
            self.assertEqual(prefix.start_menu_entries(), [])
            self.assertEqual(non_empty(prefix.system_path()), non_empty(path_before))
        finally:
            prefix.close()

if __name__ == "__main__":
    unittest.main()
