"""Checks the packages that scripts/package.sh puts in build/packages/.

The .deb is inspected with dpkg-deb and lintian and unpacked into a temporary
folder, where its programs run on a fixture tree and its manual pages render;
the zip is unpacked and its .exe files run under Wine on the same tree and give
the same totals. The MSI is installed, upgraded and removed in a Wine prefix of
the test's own, and read with msiinfo for what Wine does not do as Windows
does. spacemap's desktop entry, icons and manual page are checked as the
desktop, the file manager and man read them. Nothing is installed on the
machine.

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
import struct
import tempfile
import unittest
import zipfile

import jsonschema
import pefile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "../.."))
PACKAGE_DIR = os.environ.get("PACKAGE_DIR", os.path.join(ROOT, "build/packages"))
PACKAGE = "disk-usage-toolkit"
PROGRAMS = ("spacemap", "vorlith", "dramsey", "penquor")
# The programs that measure a tree and print what they found.
MEASURING = ("vorlith", "dramsey", "penquor")
SCHEMA_NAME = "vorlith-records.schema.json"
MAKE_MSI = os.path.join(ROOT, "installer/make_msi.py")
WINE_SERVER_SCRIPT = os.path.join(ROOT, "scripts/wine_server.sh")
# Where the MSI installs, as Windows names it.
INSTALL_DIR = "C:\\Program Files\\%s\\" % PACKAGE
SHORTCUT = "Spacemap.lnk"
# Explorer's context-menu entry: its keys and the argument each passes. A
# drive's path, "C:\\", ends in a backslash that would turn a closing quote into
# a character of the argument, so it goes unquoted.
MENU_TEXT = "Show disk usage"
MENU_KEYS = {"Software\\Classes\\Directory\\shell\\spacemap": '"%1"',
             "Software\\Classes\\Drive\\shell\\spacemap": "%1",
             "Software\\Classes\\Directory\\Background\\shell\\spacemap": '"%V"'}
# The sizes of spacemap's icon: in the .exe, and in the hicolor theme.
ICO_SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
HICOLOR_SIZES = [16, 24, 32, 48, 64, 128, 256]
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
    # msiinfo writes a table's binary data into a folder of the table's name
    # in the current folder: here one that goes away.
    with tempfile.TemporaryDirectory(prefix="toolkit-msi-table-") as folder:
        text = subprocess.run(["msiinfo", "export", os.path.abspath(msi), table], check=True,
                              capture_output=True, text=True, cwd=folder).stdout
    # Column names, column types, the table's name and keys, then the rows.
    columns, _, _, *rows = text.split("\r\n" if "\r\n" in text else "\n")
    return [dict(zip(columns.split("\t"), row.split("\t"))) for row in rows if row]


def exe_icon_images(program):
    """The images of a program's first icon group, the one Explorer shows for
    the file and for "program.exe,0": {(width, height, bits per pixel): data}."""
    pe = pefile.PE(program)
    resources = {entry.id: entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries}
    def data(entry):
        language = entry.directory.entries[0].data.struct
        return pe.get_data(language.OffsetToData, language.Size)
    group = resources[pefile.RESOURCE_TYPE["RT_GROUP_ICON"]].directory.entries[0]
    if group.id != 1:
        raise AssertionError("the first icon group is %r, not 1" % group.id)
    icons = {entry.id: data(entry)
             for entry in resources[pefile.RESOURCE_TYPE["RT_ICON"]].directory.entries}
    directory = data(group)
    count = struct.unpack_from("<HHH", directory)[2]
    # GRPICONDIRENTRY: width, height (0 for 256), colours, reserved, planes,
    # bits per pixel, size, icon resource number.
    entries = [struct.unpack_from("<BBBBHHIH", directory, 6 + 14 * i) for i in range(count)]
    return {(w or 256, h or 256, bits): icons[number]
            for w, h, _, _, _, bits, _, number in entries}


def ico_images(ico):
    """The images of an .ico file: {(width, height, bits per pixel): data}."""
    reserved, kind, count = struct.unpack_from("<HHH", ico)
    if (reserved, kind) != (0, 1):
        raise AssertionError("not an icon file")
    # ICONDIRENTRY: as above, but the image's size and offset in the file.
    entries = [struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i) for i in range(count)]
    return {(w or 256, h or 256, bits): ico[offset:offset + size]
            for w, h, _, _, _, bits, size, offset in entries}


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
        """spacemap's Start-menu entry wherever it is: the all-users menu or
        the user's."""
        return glob.glob(os.path.join(self.folder, "drive_c", "ProgramData", "Microsoft",
                                      "Windows", "Start Menu", "Programs", SHORTCUT)) + \
            glob.glob(os.path.join(self.folder, "drive_c", "users", "*", "AppData", "Roaming",
                                   "Microsoft", "Windows", "Start Menu", "Programs", SHORTCUT))

    def menu_entries(self, root="HKLM\\Software\\Classes"):
        """Explorer's context-menu entries, {(key below Classes, value name):
        data}, as the machine's classes hold them (root HKLM\\Software\\Classes)
        or as Explorer reads them, merged with the user's (root HKCR)."""
        values = {}
        for key in MENU_KEYS:
            name = key.removeprefix("Software\\Classes\\")
            for (found, value), data in self.registry_values(root + "\\" + name, "/s").items():
                values[found.split("\\", 1)[1].removeprefix("Software\\Classes\\"), value] = data
        return values

    def windows_file(self, path):
        """The file of the prefix that a C: path names."""
        drive, rest = path.split(":\\", 1)
        assert drive.upper() == "C", path
        return os.path.join(self.folder, "drive_c", *rest.split("\\"))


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
                headings = ("NAME", "SYNOPSIS", "STANDARD ERROR", "EXIT STATUS", "EXAMPLES")
                headings += ("OUTPUT",) if name in MEASURING else ("OPTIONS", "FILES", "SAFETY")
                for heading in headings:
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

    def test_spacemap_manual_page_names_every_option_of_its_help(self):
        spacemap = os.path.join(self.usr, "bin", "spacemap")
        version = run([spacemap, "--version"])
        self.assertEqual((version.returncode, version.stdout, version.stderr),
                         (0, b"spacemap %s\n" % self.version.encode(), b""))
        help_text = run([spacemap, "--help"]).stdout.decode()
        options = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", help_text))
        self.assertLessEqual({"--no-browser", "--port", "--keep", "--no-history", "--help",
                              "--version"}, options)
        page = run(["man", "-l", os.path.join(self.usr, "share/man/man1/spacemap.1.gz")],
                   env=dict(os.environ, MANWIDTH="200")).stdout.decode()
        options_section = re.search(r"(?ms)^OPTIONS$(.*?)^[A-Z]", page).group(1)
        described = set(re.findall(r"(?m)^ +(--[a-z][a-z-]*)", options_section))
        self.assertEqual(options - described, set())
        # The data folder and the promise about what it writes.
        self.assertIn("disk-usage-toolkit/", page)
        self.assertIn("These are the only files spacemap writes.", page)

    def test_desktop_entry_validates_and_finds_its_program_and_icon(self):
        entry = os.path.join(self.usr, "share/applications/spacemap.desktop")
        result = run(["desktop-file-validate", entry])
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))
        with open(entry) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0], "[Desktop Entry]")
        fields = dict(line.split("=", 1) for line in lines[1:] if "=" in line)
        # A file manager offers it for a folder and hands it the folder's path.
        self.assertIn("inode/directory", fields["MimeType"].split(";"))
        self.assertEqual(fields["Exec"], "spacemap %f")
        self.assertTrue(os.access(os.path.join(self.usr, "bin", "spacemap"), os.X_OK))
        self.assertEqual(fields["Terminal"], "false")
        theme = os.path.join(self.usr, "share/icons/hicolor")
        for size in HICOLOR_SIZES:
            with self.subTest(size=size):
                with open(os.path.join(theme, "%dx%d/apps" % (size, size),
                                       fields["Icon"] + ".png"), "rb") as f:
                    header = f.read(24)
                # The PNG signature, then the IHDR chunk's width and height.
                self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", header[16:24]), (size, size))
        with open(os.path.join(theme, "scalable/apps", fields["Icon"] + ".svg"), "rb") as svg, \
                open(os.path.join(ROOT, "desktop/spacemap.svg"), "rb") as source:
            self.assertEqual(svg.read(), source.read())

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

    def test_spacemap_exe_opens_no_console_and_carries_its_icon(self):
        subsystems = {}
        for name in PROGRAMS:
            pe = pefile.PE(os.path.join(self.zip_contents(), name + ".exe"), fast_load=True)
            subsystems[name] = pefile.SUBSYSTEM_TYPE[pe.OPTIONAL_HEADER.Subsystem]
        # Started from the Start menu or Explorer, spacemap opens no console
        # window; the other programs stay console programs.
        self.assertEqual(subsystems, {"spacemap": "IMAGE_SUBSYSTEM_WINDOWS_GUI",
                                      "vorlith": "IMAGE_SUBSYSTEM_WINDOWS_CUI",
                                      "dramsey": "IMAGE_SUBSYSTEM_WINDOWS_CUI",
                                      "penquor": "IMAGE_SUBSYSTEM_WINDOWS_CUI"})
        # Every size, each with an alpha channel (32 bits per pixel).
        images = exe_icon_images(os.path.join(self.zip_contents(), "spacemap.exe"))
        self.assertEqual(sorted(images), [(size, size, 32) for size in ICO_SIZES])

    def test_msi_tables(self):
        # What the install under Wine cannot show as Windows does it.
        msi = the_package("*-win64.msi")
        properties = {row["Property"]: row["Value"] for row in msi_table(msi, "Property")}
        self.assertEqual(properties["ProductVersion"], self.version)
        # Per machine: the all-users Program Files, Start menu and PATH.
        self.assertEqual(properties["ALLUSERS"], "1")
        summary = run(["msiinfo", "suminfo", msi]).stdout.decode()
        self.assertRegex(summary, r"(?m)^Template: x64;1033$")
        # The Start-menu entry starts spacemap, with spacemap's icon, which is
        # also the product's in the list of installed programs.
        shortcut, = msi_table(msi, "Shortcut")
        program, = [row for row in msi_table(msi, "File") if row["FileName"] == "spacemap.exe"]
        self.assertEqual((shortcut["Directory_"], shortcut["Target"], shortcut["Arguments"]),
                         ("ProgramMenuFolder", "[#%s]" % program["File"], ""))
        icon, = msi_table(msi, "Icon")
        self.assertEqual(shortcut["Icon_"], icon["Name"])
        self.assertEqual(properties["ARPPRODUCTICON"], icon["Name"])
        stored = run(["msiinfo", "extract", msi, "Icon." + icon["Name"]])
        self.assertEqual(stored.returncode, 0, stored.stderr)
        self.assertEqual(ico_images(stored.stdout),
                         exe_icon_images(os.path.join(self.zip_contents(), "spacemap.exe")))
        # Explorer's context menu on folders, drives and a folder's background:
        # its text, icon and command line, in the 64-bit registry, and each
        # key deleted with its command key on removal.
        rows = msi_table(msi, "Registry")
        self.assertEqual({row["Root"] for row in rows}, {"2"})  # HKEY_LOCAL_MACHINE
        values = {(row["Key"], row["Name"]): row["Value"] for row in rows}
        expected = {}
        for key, argument in MENU_KEYS.items():
            expected.update({(key, ""): MENU_TEXT, (key, "Icon"): "[INSTALLDIR]spacemap.exe,0",
                             (key + "\\command", ""): '"[INSTALLDIR]spacemap.exe" ' + argument,
                             (key, "-"): ""})
        self.assertEqual(values, expected)
        components = {row["Component"]: row for row in msi_table(msi, "Component")}
        menu, = {row["Component_"] for row in rows}
        self.assertTrue(int(components[menu]["Attributes"]) & 256)  # 64-bit
        features = {row["Component_"] for row in msi_table(msi, "FeatureComponents")}
        self.assertLessEqual({menu, program["Component_"]}, features)
        # The machine's PATH gains the programs' folder, appended, and loses it
        # on removal.
        environment, = msi_table(msi, "Environment")
        self.assertEqual((environment["Name"], environment["Value"]),
                         ("=-*PATH", "[~];[INSTALLDIR]"))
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
            # The Start-menu entry starts the installed spacemap.exe and shows
            # its icon, which the installer keeps for the entry.
            entries = prefix.start_menu_entries()
            self.assertEqual(len(entries), 1, entries)
            with open(entries[0], "rb") as f:
                link = f.read()
            program = INSTALL_DIR + "spacemap.exe"
            self.assertTrue(any(program.encode(encoding) in link
                                for encoding in ("ascii", "utf-16-le")), link)
            icon_files = {match for start in (0, 1) for match in re.findall(
                r"[A-Za-z]:\\[^\0]*?\.ico", link[start:].decode("utf-16-le", "replace"))}
            self.assertEqual(len(icon_files), 1, link)
            icon_file = prefix.windows_file(icon_files.pop())
            with open(icon_file, "rb") as f:
                self.assertEqual(ico_images(f.read()), exe_icon_images(
                    os.path.join(self.zip_contents(), "spacemap.exe")))
            # Explorer's "Show disk usage" starts it with the folder or drive.
            menu = {}
            for key, argument in MENU_KEYS.items():
                key = key.removeprefix("Software\\Classes\\")
                menu.update({(key, "(Default)"): MENU_TEXT,
                             (key, "Icon"): program + ",0",
                             (key + "\\command", "(Default)"): '"%s" %s' % (program, argument)})
            self.assertEqual(prefix.menu_entries(), menu)
            self.assertEqual(prefix.menu_entries("HKCR"), menu)

            # The upgrade removes this version first: one product, one PATH entry.
            self.assertEqual(prefix.msiexec("/i", later, "/qn"), (0, b""))
            self.assertEqual(prefix.installed_versions(), [later_version])
            self.assertEqual(files_below(installed), files_below(self.zip_contents()))
            self.assertEqual(non_empty(prefix.system_path()),
                             non_empty(path_before) + [INSTALL_DIR])
            self.assertEqual(len(prefix.start_menu_entries()), 1)
            self.assertEqual(prefix.menu_entries(), menu)

            self.assertEqual(prefix.msiexec("/x", later, "/qn"), (0, b""))
            self.assertEqual(prefix.installed_versions(), [])
            self.assertFalse(os.path.exists(installed))
            self.assertEqual(prefix.start_menu_entries(), [])
            self.assertEqual(prefix.menu_entries(), {})
            self.assertEqual(glob.glob(os.path.join(os.path.dirname(os.path.dirname(icon_file)),
                                                    "*", "*.ico")), [])
            self.assertEqual(non_empty(prefix.system_path()), non_empty(path_before))
        finally:
            prefix.close()

if __name__ == "__main__":
    unittest.main()
