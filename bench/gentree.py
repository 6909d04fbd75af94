#!/usr/bin/env python3
"""Builds the benchmark tree and writes its manifest.

The tree is a pure function of (seed, files, dirs): the same arguments give the
same names, sizes and links on every machine. Files are sparse (ftruncate), so
a tree of several GB of apparent size costs only its inodes on disk.

After building, the tree is walked again from the file system (not from the
generator's own bookkeeping) to record the reference figures every tool is
checked against; see tally() for what each figure means. The manifest is
written last, so a tree that has one is complete.

Usage: gentree.py ROOT --files N [--dirs D] [--seed S]
       gentree.py ROOT --tally-only        (re-walk an existing tree)
"""

import argparse
import json
import os
import random
import shutil
import stat
import sys
import time

# Bump when the shape of the tree changes, so that old trees are rebuilt.
GENERATOR_VERSION = 5

# Directories sit at levels 1..MAX_DIR_LEVEL below the root, files one deeper,
# so the deepest path has MAX_DIR_LEVEL + 1 = 8 levels.
MAX_DIR_LEVEL = 7

WORDS = ("alpha", "build", "cache", "data", "draft", "export", "final", "photo",
         "log", "notes", "report", "src", "test", "tmp", "user", "video", "work",
         "backup", "config", "module", "page", "q3", "readme", "sample", "x")
EXTS = ("txt", "log", "json", "c", "h", "png", "jpg", "bin", "dat", "md", "csv",
        "o", "so", "gz", "xml", "html", "py", "cpp")


def file_size(rng):
    """Mixed small sizes: many tiny files, a tail up to 2 MiB."""
    r = rng.random()
    if r < 0.10:
        return 0
    if r < 0.70:
        return int(2 ** rng.uniform(0, 14))          # 1 B .. 16 KiB
    if r < 0.95:
        return int(2 ** rng.uniform(14, 18))         # 16 .. 256 KiB
    return int(2 ** rng.uniform(18, 21))             # 256 KiB .. 2 MiB


def name(rng, prefix, index, ext=None):
    # Lower case ASCII only: the same tree is read through Wine, where names
    # differing only in case, or ending in a dot or blank, would alias.
    words = "-".join(rng.choice(WORDS) for _ in range(rng.randint(0, 3)))
    stem = f"{prefix}{index:06d}" + (f"-{words}" if words else "")
    if rng.random() < 0.05:
        stem += " copy"
    return f"{stem}.{ext}" if ext else stem


def plan(seed, n_files, n_dirs):
    """Returns (dirs, files, hardlinks, symlinks), all paths relative to the root."""
    rng = random.Random(seed)
    dirs = [""]                       # index 0 is the root
    level = [0]
    has_children = [False]
    parents_ok = [0]                  # directories that may get a subdirectory
    for i in range(1, n_dirs):
        p = rng.choice(parents_ok)
        dirs.append(os.path.join(dirs[p], name(rng, "d", i)))
        level.append(level[p] + 1)
        has_children.append(False)
        has_children[p] = True
        if level[i] < MAX_DIR_LEVEL:
            parents_ok.append(i)

    # Heavy-tailed weights: most folders hold a handful of files, a few hold
    # hundreds, some are empty; big listings take several getdents calls.
    weights = [0.0 if rng.random() < 0.08 else min(rng.paretovariate(1.3), 200.0)
               for _ in dirs]
    homes = rng.choices(range(len(dirs)), weights=weights, k=n_files)
    files = []
    for j, d in enumerate(homes):
        files.append((os.path.join(dirs[d], name(rng, "f", j, rng.choice(EXTS))),
                      file_size(rng)))

    few = max(2, n_files // 1000)
    rare = max(2, n_files // 10000)
    not_root = [i for i in range(1, len(dirs))]
    # Directory links point at leaf folders, and no link is put into a target,
    # so following them (as the scanner does) never meets a cycle or a chain.
    targets = set(rng.sample([i for i in not_root if not has_children[i]], rare))
    link_homes = [i for i in not_root if i not in targets]

    hardlinks = []
    for k in range(few):
        src = files[rng.randrange(len(files))][0]
        home = dirs[rng.choice(not_root)]
        hardlinks.append((src, os.path.join(home, name(rng, "h", k, "lnk"))))

    symlinks = []                     # (link path, target as stored in the link)
    for k in range(few):
        src = files[rng.randrange(len(files))][0]
        home = dirs[rng.choice(link_homes)]
        symlinks.append((os.path.join(home, name(rng, "s", k, "lnk")),
                         os.path.relpath(src, home or ".")))
    for k, t in enumerate(sorted(targets)):
        home = dirs[rng.choice(link_homes)]
        symlinks.append((os.path.join(home, name(rng, "ld", k)),
                         os.path.relpath(dirs[t], home or ".")))
    for k in range(rare):
        home = dirs[rng.choice(link_homes)]
        symlinks.append((os.path.join(home, name(rng, "dangling", k)),
                         f"missing-{k}/nothing.txt"))
    return dirs, files, hardlinks, symlinks


def build(root, seed, n_files, n_dirs):
    dirs, files, hardlinks, symlinks = plan(seed, n_files, n_dirs)
    os.makedirs(os.path.dirname(root), exist_ok=True)
    os.mkdir(root)
    for d in dirs[1:]:
        os.mkdir(os.path.join(root, d))
    flags = os.O_CREAT | os.O_EXCL | os.O_WRONLY | os.O_CLOEXEC
    for rel, size in files:
        fd = os.open(os.path.join(root, rel), flags, 0o644)
        if size:
            os.ftruncate(fd, size)
        os.close(fd)
    for src, dst in hardlinks:
        os.link(os.path.join(root, src), os.path.join(root, dst))
    for link, target in symlinks:
        os.symlink(target, os.path.join(root, link))


def follow_walk(path, active, acc):
    """Walks like the scanner: directory links are entered, file links are files.

    Adds to `acc`: files, subfolders, regular_bytes (files that are not links),
    file_links, file_link_own_bytes (lstat size), file_link_target_bytes.
    `active` holds the real paths on the current chain, so a cycle stops.
    """
    real = os.path.realpath(path)
    if real in active:
        return
    active.add(real)
    with os.scandir(path) as it:
        for e in it:
            if e.is_symlink():
                try:
                    st = os.stat(e.path)
                except OSError:
                    continue                      # dangling: no record at all
                if stat.S_ISDIR(st.st_mode):
                    acc["subfolders"] += 1
                    follow_walk(e.path, active, acc)
                else:
                    acc["files"] += 1
                    acc["file_links"] += 1
                    acc["file_link_own_bytes"] += e.stat(follow_symlinks=False).st_size
                    acc["file_link_target_bytes"] += st.st_size
            elif e.is_dir(follow_symlinks=False):
                acc["subfolders"] += 1
                follow_walk(e.path, active, acc)
            else:
                acc["files"] += 1
                acc["regular_bytes"] += e.stat(follow_symlinks=False).st_size
    active.discard(real)


def tally(root):
    """Reference figures, from one lstat walk of the tree as it is on disk.

    files            names that are neither directories nor symbolic links
    dirs             directories, the root included
    links            symbolic links (to files, to folders, dangling)
    entries          files + dirs + links: the divisor of "system calls per entry"
    total            sum of the files' sizes, each name counted (our TreeTotal)
    unique_total     the same with each inode once (hard links deduplicated)
    dir_bytes        sum of the directories' own st_size, root included
    link_bytes       sum of the links' own st_size (the length of the target text)
    root_file_bytes  files lying directly in the root
    subfolders       total of each immediate subfolder (what dramsey prints)
    scanner_*        the tree as a walk that enters directory links sees it
    """
    t = dict(files=0, dirs=0, links=0, total=0, unique_total=0, dir_bytes=0,
             link_bytes=0, root_file_bytes=0, hardlinked_names=0)
    seen = set()
    subfolders = {}

    def walk(path, top):
        st = os.lstat(path)
        t["dirs"] += 1
        t["dir_bytes"] += st.st_size
        sub = 0
        with os.scandir(path) as it:
            for e in it:
                if e.is_symlink():
                    t["links"] += 1
                    t["link_bytes"] += e.stat(follow_symlinks=False).st_size
                elif e.is_dir(follow_symlinks=False):
                    got = walk(e.path, top=False)
                    sub += got
                    if top:
                        subfolders[e.name] = got
                else:
                    st = e.stat(follow_symlinks=False)
                    t["files"] += 1
                    t["total"] += st.st_size
                    sub += st.st_size
                    if top:
                        t["root_file_bytes"] += st.st_size
                    if st.st_nlink > 1:
                        t["hardlinked_names"] += 1
                    key = (st.st_dev, st.st_ino)
                    if key not in seen:
                        seen.add(key)
                        t["unique_total"] += st.st_size
        return sub

    walk(root, top=True)
    t["entries"] = t["files"] + t["dirs"] + t["links"]
    t["subfolders"] = subfolders
    acc = dict(files=0, subfolders=0, regular_bytes=0, file_links=0,
               file_link_own_bytes=0, file_link_target_bytes=0)
    follow_walk(root, set(), acc)
    t.update({"scanner_" + k: v for k, v in acc.items()})
    return t


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("--files", type=int, default=300000)
    ap.add_argument("--dirs", type=int, default=0, help="default: files / 10")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--tally-only", action="store_true")
    a = ap.parse_args()
    root = os.path.abspath(a.root)
    manifest_path = root + ".manifest.json"
    if a.tally_only:
        json.dump(tally(root), sys.stdout, indent=1)
        return
    n_dirs = a.dirs or max(1, a.files // 10)
    want = dict(version=GENERATOR_VERSION, seed=a.seed, files_asked=a.files, dirs_asked=n_dirs)
    try:
        with open(manifest_path) as f:
            have = json.load(f)
        if all(have.get(k) == v for k, v in want.items()) and os.path.isdir(root):
            print(f"tree: reusing {root}", file=sys.stderr)
            return
    except (OSError, ValueError):
        pass
    if os.path.lexists(manifest_path):
        os.unlink(manifest_path)
    if os.path.lexists(root):
        shutil.rmtree(root)
    start = time.monotonic()
    build(root, a.seed, a.files, n_dirs)
    built = time.monotonic()
    t = tally(root)
    t.update(want, root=root, build_seconds=round(built - start, 2),
             tally_seconds=round(time.monotonic() - built, 2))
    tmp = manifest_path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(t, f, indent=1)
    os.replace(tmp, manifest_path)
    print(f"tree: built {root}: {t['files']} files, {t['dirs']} folders, {t['links']} links "
          f"in {t['build_seconds']} s (+{t['tally_seconds']} s tally)", file=sys.stderr)


if __name__ == "__main__":
    main()
