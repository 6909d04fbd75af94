"""The records vorlith is expected to send for a tree: their exact text, and
how often one run repeats each of them.

A directory at depth k below the root is visited 2^min(k, M) times for max
depth M, and each visit sends the FileRecords and SubfolderRecords of that
directory's own entries, so every such record appears that many times. The
model is built from a walk of the tree independent of the program: from a
make_tree() layout, or from the folder itself with os.scandir.
"""
import collections
import json
import os
import re

import harness
import record_schema

COMPLETE = '{"status":"complete"}'
PROGRESS = re.compile(rb'\{"progress":[0-9][0-9.e-]*,"status":"progress"\}')


def visits(depth, max_depth):
    """How many times a run with the given max depth visits a directory at
    the given depth below the root."""
    return 2 ** min(depth, max_depth)


def file_record(file, parent, size):
    return {"file": file, "parent": parent, "totalSize": size}


def subfolder_record(parent, subfolder, total):
    return {"parent": parent, "subfolder": subfolder, "totalSize": total}


def compact(record):
    """The text vorlith writes for a record: keys in order, no blanks, only
    quote, backslash and control characters escaped."""
    return json.dumps(record, separators=(",", ":"), sort_keys=True, ensure_ascii=False)


def expected_records(lines, max_depth):
    """The multiset of record lines of one run with the given max depth, from
    (line, depth of the parent directory) pairs: one pair for each record
    that one visit of each directory sends."""
    counts = collections.Counter()
    for line, depth in lines:
        counts[line] += visits(depth, max_depth)
    return counts


def layout_lines(layout, root):
    """(line, depth of the parent directory) for each record of a make_tree()
    layout without links, with root as the path the program was given."""
    lines = []

    def visit(layout, path, depth):
        total = 0
        for name, value in layout.items():
            child = harness.join(path, name)
            if isinstance(value, dict):
                subtotal = visit(value, child, depth + 1)
                lines.append((compact(subfolder_record(path, child, subtotal)), depth))
                total += subtotal
            else:
                lines.append((compact(file_record(child, path, value)), depth))
                total += value
        return total

    visit(layout, root, 0)
    return lines


def _text(name):
    """A listed name as the program prints it: ill-formed bytes become U+FFFD."""
    return os.fsencode(name).decode("utf-8", "replace")


def _entry_path(directory, name):
    """The entry path rule for printed paths: one separator, never doubled."""
    if directory.endswith(("/", "\\")):
        return directory + name
    return directory + harness.SEP + name


def record_lines(root, shown_root):
    """(line as bytes, depth of the parent directory) for every record that
    one visit of each directory of the folder root sends, shown_root being
    the path the program was given. Follows the programs' rules: a regular
    file is any entry that is not a directory after following links; its size
    is the listing's (the entry's own, 0 for a link); directories, links to directories
    included, are descended into."""
    lines = []

    def visit(path, shown, depth):
        total = 0
        with os.scandir(path) as listing:
            entries = list(listing)
        for entry in entries:
            shown_entry = _entry_path(shown, _text(entry.name))
            if entry.is_dir():
                subtotal = visit(entry.path, shown_entry, depth + 1)
                lines.append((compact(subfolder_record(shown, shown_entry, subtotal)), depth))
                total += subtotal
            elif entry.is_file():
                # A link to a file adds nothing of its own.
                size = 0 if entry.is_symlink() else entry.stat(follow_symlinks=False).st_size
                lines.append((compact(file_record(shown_entry, shown, size)), depth))
                total += size
        return total

    visit(root, shown_root, 0)
    return [(line.encode("utf-8"), depth) for line, depth in lines]


def visit_order_lines(root, shown_root, listing_order=None):
    """Every record line (bytes) of a run at max depth 0 on the folder root,
    links left out, in the order of one visit that lists each folder and tests
    its entries when it enters it: a folder's files in listing order, then
    each subfolder in listing order, its own records followed by its
    SubfolderRecord. shown_root is the path the program was given.
    listing_order(shown entry path) gives a sort key where the program's
    listing order is not os.scandir's (Wine lists in an order of its own)."""
    lines = []

    def visit(path, shown):
        with os.scandir(path) as listing:
            entries = list(listing)
        if listing_order:
            entries.sort(key=lambda entry: listing_order(_entry_path(shown, _text(entry.name))))
        total = 0
        for entry in entries:
            if entry.is_file():
                size = entry.stat().st_size
                lines.append(compact(file_record(_entry_path(shown, _text(entry.name)), shown, size)))
                total += size
        for entry in entries:
            if entry.is_dir():
                shown_entry = _entry_path(shown, _text(entry.name))
                subtotal = visit(entry.path, shown_entry)
                lines.append(compact(subfolder_record(shown, shown_entry, subtotal)))
                total += subtotal
        return total

    visit(root, shown_root)
    return [line.encode("utf-8") for line in lines]


def split_output(test, stdout):
    """The record lines (bytes) of a finished run, ProgressRecords left out,
    after checking that the output is whole lines ending in exactly two
    CompleteRecords."""
    complete = COMPLETE.encode()
    test.assertTrue(stdout.endswith(b"\n"), "output does not end with a line feed")
    record_schema.check_records(stdout)
    lines = stdout[:-1].split(b"\n")
    test.assertEqual(lines[-2:], [complete, complete])
    records = lines[:-2]
    test.assertNotIn(complete, records, "a CompleteRecord before the last two lines")
    progress = [line for line in records if line.startswith(b'{"progress":')]
    for line in progress:
        test.assertRegex(line, PROGRESS)
    return collections.Counter(line for line in records if not line.startswith(b'{"progress":'))
