#!/usr/bin/env python3
"""Builds the Windows installer from the unpacked Windows zip.

    python3 installer/make_msi.py --version 0.1.0 --contents DIR --output FILE.msi

installer/toolkit.wxs names the programs, with the Start-menu entry, Explorer's
context menu and the PATH entry; every other file in DIR becomes one component
of the group Contents, written here as a second WiX source. The icon of the
Start-menu entry is the one spacemap.exe carries, taken out of it with
wrestool (icoutils). wixl (msitools) compiles both sources. wixl has no Environment element, so the PATH entry
goes in afterwards with msibuild: an Environment table row and the two
standard actions that write and remove it. Nor can wixl mark a registry key
for removal, so msibuild also adds a row for each of the context menu's keys
that deletes it, with what is below it, when the product is removed.

The product code follows from the version, so that the same version always
builds the same product, and each version is a new product that replaces the
earlier one (a major upgrade).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "toolkit.wxs")

# Directories that toolkit.wxs declares, by their path in the contents folder.
DECLARED_DIRECTORIES = {"": "INSTALLDIR"}
# The program whose icon the Start-menu entry shows.
ICON_PROGRAM = "spacemap.exe"

# The system PATH gains the programs' folder ("=": set on install, "-": remove
# on uninstall, "*": the machine's variable, not the user's); "[~];" keeps
# what is there and appends, and removal takes out only the part added.
PATH_ENTRY_SQL = [
    "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, "
    "`Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, "
    "`Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)",
    "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) "
    "VALUES ('SystemPath', '=-*PATH', '[~];[INSTALLDIR]', 'SystemPath')",
    # The sequence numbers Windows Installer's own sequences give them.
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
    "VALUES ('RemoveEnvironmentStrings', 3300)",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) "
    "VALUES ('WriteEnvironmentStrings', 5200)",
]


def menu_removal_sql(source_text):
    """Rows that delete each key of Explorer's context-menu entry, and its
    command key below it, on removal ("-" in the Name column, no value)."""
    keys = sorted(set(re.findall(r'Key="(Software\\Classes\\[^"]*\\shell\\spacemap)"',
                                 source_text)))
    if not keys:
        raise SystemExit("make_msi.py: toolkit.wxs names no context-menu key")
    return ["INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) "
            "VALUES ('remove_menu_%d', 2, '%s', '-', 'ExplorerMenu')" % (number, key)
            for number, key in enumerate(keys)]


def program_icon(program, output):
    """Writes the first icon of a program as an .ico file, or stops when the
    program carries none (it was built without rsvg-convert and icotool)."""
    icon = subprocess.run(["wrestool", "--extract", "--type=group_icon", program],
                          check=True, capture_output=True).stdout
    if not icon:
        sys.exit("make_msi.py: %s carries no icon (build it with rsvg-convert and icotool, "
                 "which scripts/setup.sh installs)" % program)
    with open(output, "wb") as f:
        f.write(icon)


def declared_files(source_text):
    """The contents paths that toolkit.wxs installs itself."""
    return set(re.findall(r'Source="\$\(var\.SourceDir\)/([^"]+)"', source_text))


def identifier(prefix, path):
    # Installer identifiers: letters, digits, underscores and periods, at most 72.
    text = prefix + re.sub(r"[^A-Za-z0-9_.]", "_", path)
    if len(text) > 72:
        raise SystemExit("make_msi.py: name too long for an installer identifier: " + path)
    return text


def contents_fragment(contents, declared):
    """A WiX fragment with one component per file of the contents folder that
    toolkit.wxs does not install, in folders below INSTALLDIR."""
    directories = dict(DECLARED_DIRECTORIES)
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">', "  <Fragment>"]
    components = []
    for folder, subfolders, files in os.walk(contents):
        subfolders.sort()
        relative = os.path.relpath(folder, contents).replace(os.sep, "/")
        relative = "" if relative == "." else relative
        here = directories[relative]
        new = []
        for name in subfolders:
            path = (relative + "/" + name).lstrip("/")
            if path not in directories:
                directories[path] = identifier("d_", path)
                new.append((directories[path], name))
        installed = [name for name in sorted(files)
                     if (relative + "/" + name).lstrip("/") not in declared]
        if not (new or installed):
            continue
        lines.append("    <DirectoryRef Id=%s>" % quoteattr(here))
        for directory, name in new:
            lines.append("      <Directory Id=%s Name=%s/>" % (quoteattr(directory),
                                                             quoteattr(name)))
        for name in installed:
            path = (relative + "/" + name).lstrip("/")
            component = identifier("c_", path)
            components.append(component)
            lines += ['      <Component Id=%s Guid="*" Win64="yes">' % quoteattr(component),
                      '        <File Id=%s Source=%s KeyPath="yes"/>' % (
                          quoteattr(identifier("f_", path)),
                          quoteattr("$(var.SourceDir)/" + path)),
                      "      </Component>"]
        lines.append("    </DirectoryRef>")
    lines += ["  </Fragment>", "  <Fragment>", '    <ComponentGroup Id="Contents">']
    lines += ['      <ComponentRef Id=%s/>' % quoteattr(c) for c in components]
    lines += ["    </ComponentGroup>", "  </Fragment>", "</Wix>", ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True, help="the project() version, e.g. 0.1.0")
    parser.add_argument("--contents", required=True, help="folder of the unpacked Windows zip")
    parser.add_argument("--output", required=True, help="the .msi file to write")
    args = parser.parse_args()

    with open(SOURCE) as f:
        source_text = f.read()
    declared = declared_files(source_text)
    contents = os.path.abspath(args.contents)
    missing = sorted(p for p in declared if not os.path.isfile(os.path.join(contents, p)))
    if missing:
        sys.exit("make_msi.py: %s lacks %s" % (contents, ", ".join(missing)))
    upgrade_code = re.search(r'UpgradeCode="([0-9A-F-]+)"', source_text).group(1)
    product_code = str(uuid.uuid5(uuid.UUID(upgrade_code), args.version)).upper()

    with tempfile.TemporaryDirectory(prefix="toolkit-msi-") as work:
        fragment = os.path.join(work, "contents.wxs")
        with open(fragment, "w") as f:
            f.write(contents_fragment(contents, declared))
        icon = os.path.join(work, "spacemap.ico")
        program_icon(os.path.join(contents, ICON_PROGRAM), icon)
        output = os.path.abspath(args.output)
        subprocess.run(["wixl", "--arch", "x64", "-D", "Version=" + args.version,
                        "-D", "ProductCode=" + product_code, "-D", "SourceDir=.",
                        # wixl takes only paths relative to its folder.
                        "-D", "IconFile=" + os.path.relpath(icon, contents),
                        "-o", output, SOURCE, fragment],
                       cwd=contents, check=True)
        for query in PATH_ENTRY_SQL + menu_removal_sql(source_text):
            subprocess.run(["msibuild", output, "-q", query], check=True)


if __name__ == "__main__":
    main()
