"""Fixture trees for the viewer's tests, and the scans vorlith makes of them.

Files are sparse (truncated to their size), so large sizes cost no disk."""

import os
import random
import subprocess


def make_tree(root, layout):
    """layout: {name: size (a file) or dict (a folder)}; names may be bytes."""
    os.makedirs(root, exist_ok=True)
    for name, content in layout.items():
        path = os.path.join(os.fsencode(root), os.fsencode(name))
        if isinstance(content, dict):
            make_tree(path, content)
        else:
            with open(path, "wb") as f:
                f.truncate(content)


# Sizes chosen so that every rectangle is large enough to measure.
PROPORTION_TREE = {
    "a.bin": 400_000,
    "b.txt": 300_000,
    "c.log": 200_000,
    "d.dat": 100_000,
    "sub": {"e.bin": 600_000, "f.txt": 300_000, "deeper": {"g.log": 100_000}},
    "empty": {},
}

# Names a file system may hold: CJK, quotes, a backslash, a tab, a byte that is
# not UTF-8 (printed as U+FFFD), emoji.
ODD_TREE = {
    "名前": {"写真.png": 300_000, "説明書.txt": 120_000},
    'say "hi".txt': 200_000,
    "back\\slash.txt": 150_000,
    "tab\tname.txt": 130_000,
    b"bad\xffbyte.bin": 110_000,
    "🦊 fox.md": 100_000,
}


def showcase_tree(seed=7):
    """A home folder's worth of mixed files for the screenshot."""
    rnd = random.Random(seed)
    mib = 1 << 20

    def files(prefix, ext, count, low, high):
        return {f"{prefix}{i:03d}.{ext}": rnd.randint(low, high) for i in range(count)}

    return {
        "Videos": {
            "holiday 2025.mp4": 1900 * mib,
            "talk.mkv": 780 * mib,
            "clips": files("clip", "mp4", 12, 20 * mib, 90 * mib),
        },
        "Pictures": {
            "2024": files("IMG_", "jpg", 40, 2 * mib, 9 * mib),
            "2025": files("IMG_", "jpg", 30, 2 * mib, 9 * mib) | files("RAW_", "cr3", 10, 25 * mib, 40 * mib),
            "screens": files("shot", "png", 25, 200_000, 3 * mib),
        },
        "Music": {
            f"album {n}": files("track", "flac", 10, 18 * mib, 40 * mib) for n in range(1, 5)
        } | {"singles": files("song", "mp3", 20, 3 * mib, 9 * mib)},
        "Documents": files("report", "pdf", 15, 300_000, 12 * mib)
        | files("notes", "txt", 20, 1000, 90_000)
        | {"taxes.xlsx": 2 * mib, "letter.docx": 800_000},
        "projects": {
            "toolkit": {
                "src": files("part", "cpp", 30, 5000, 60_000) | files("part", "hpp", 20, 1000, 9000),
                "build": files("part", "o", 30, 100_000, 900_000) | {"toolkit.exe": 14 * mib},
                ".git": {"objects": files("pack-", "pack", 3, 20 * mib, 60 * mib)},
            },
        },
        "Downloads": {
            "installer.iso": 1400 * mib,
            "archive.zip": 350 * mib,
            "日本語の資料": {"資料.pdf": 24 * mib, "写真.jpg": 6 * mib},
        },
        "empty folder": {},
    }


def scan(vorlith, root, depth, out_path, wine=False):
    """Runs vorlith on root and writes its standard output to out_path."""
    cmd = (["wine", vorlith] if wine else [vorlith]) + [root, str(depth)]
    env = dict(os.environ, WINEDEBUG="-all")
    with open(out_path, "wb") as out:
        subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL, check=True, env=env, timeout=120)
    return out_path
