#!/usr/bin/env python3
"""Deep chains, and this build beside an earlier one, side by side in one run.

  python3 bench/chain_bench.py --bin build/native/bin [--before-bin OLD/bin]
      [--dir /tmp/toolkit-chain] [--levels 1000 10000] [--rounds 5]
      [--tree TREE --limit LIMIT] [--memory-tree BIG_TREE]

The chain: LEVELS folders named "d", one inside the other, with a 7-byte file
at the bottom (made relative to the previous folder: the deepest path is
twice LEVELS bytes long). penquor, dramsey and vorlith 0 run on it beside
du -sb; the report gives the median wall time of alternating rounds, the
ratio to du -sb, and the cost per level, which stays flat from one depth to
the next when no call resolves a whole path.

With --tree (a tree of gentree.py) and --limit (bench/limit.c compiled): the
programs of both builds and the limit program in alternating rounds, and the
median of the per-round ratio to the limit program. With --memory-tree: the
peak resident memory of each program of both builds on that tree.

Every output goes to /dev/null; every run must end with status 0 and, for
penquor and du, the total the chain holds.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def make_chain(root, levels):
    """The chain below root (made once; kept for later runs)."""
    done = os.path.join(root, ".complete")
    if os.path.exists(done):
        return
    subprocess.run(["rm", "-rf", root], check=True)
    os.makedirs(root)
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for _ in range(levels):
            os.mkdir("d", dir_fd=fd)
            below = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = below
        f = os.open("f", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(f, b"1234567")
        os.close(f)
    finally:
        os.close(fd)
    open(done, "w").close()


def timed(argv, capture=False):
    """(wall seconds, user + system seconds, peak resident KiB, stdout)."""
    # /usr/bin/time gives the program's own peak: the rusage of a child
    # counts the forked Python before exec too.
    argv = ["/usr/bin/time", "-f", "%M"] + argv
    start = time.monotonic()
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    out = process.stdout.read() if capture else b""
    err = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    err_lines = err.decode().splitlines()
    if os.waitstatus_to_exitcode(status) != 0 or len(err_lines) != 1:
        sys.exit("failed: %s: status %d, %r" % (" ".join(argv), status, err[:200]))
    return wall, usage.ru_utime + usage.ru_stime, int(err_lines[0]), out


def rounds_of(commands, rounds):
    """Alternating rounds: every command once per round, in turn."""
    times = {label: [] for label, _ in commands}
    for _ in range(rounds):
        for label, argv in commands:
            times[label].append(timed(argv))
    return times


def programs(bindir, tag, root):
    return [("%s penquor" % tag, [os.path.join(bindir, "penquor"), root]),
            ("%s dramsey" % tag, [os.path.join(bindir, "dramsey"), root]),
            ("%s vorlith 0" % tag, [os.path.join(bindir, "vorlith"), root, "0"])]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--before-bin")
    ap.add_argument("--dir", default="/tmp/toolkit-chain")
    ap.add_argument("--levels", type=int, nargs="+", default=[1000, 10000])
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--tree")
    ap.add_argument("--limit")
    ap.add_argument("--memory-tree")
    a = ap.parse_args()
    builds = [("new", a.bin)] + ([("old", a.before_bin)] if a.before_bin else [])
    print("load before: %s" % open("/proc/loadavg").read().strip())

    per_level = {}
    for levels in a.levels:
        root = os.path.join(a.dir, "chain-%d" % levels)
        make_chain(root, levels)
        total = timed(["du", "-sb", root], capture=True)[3].split()[0]
        check = timed([os.path.join(a.bin, "penquor"), root], capture=True)[3]
        if check != b"TOTAL_SIZE: 7\n":
            sys.exit("penquor on the chain printed %r" % check)
        commands = [("du -sb", ["du", "-sb", root])]
        for tag, bindir in builds:
            commands += programs(bindir, tag, root)
        times = rounds_of(commands, a.rounds)
        du = statistics.median(t[0] for t in times["du -sb"])
        print("\nchain of %d levels (du -sb total %s), median of %d alternating rounds"
              % (levels, total.decode(), a.rounds))
        print("| command | wall s | × du -sb | CPU s | µs per level | peak RSS KiB |")
        print("|---|---|---|---|---|---|")
        for label, _ in commands:
            wall = statistics.median(t[0] for t in times[label])
            cpu = statistics.median(t[1] for t in times[label])
            rss = max(t[2] for t in times[label])
            per_level.setdefault(label, []).append(wall / levels * 1e6)
            print("| %s | %.3f | %.2f | %.3f | %.1f | %d |"
                  % (label, wall, wall / du, cpu, wall / levels * 1e6, rss))
    if len(a.levels) > 1:
        print("\nper-level cost, deepest ÷ shallowest: " + ", ".join(
            "%s %.2f" % (label, costs[-1] / costs[0]) for label, costs in per_level.items()))

    if a.tree and a.limit:
        commands = [("limit", [a.limit, a.tree])]
        for tag, bindir in builds:
            commands += programs(bindir, tag, a.tree)
        times = rounds_of(commands, a.rounds)
        print("\ntree %s, %d alternating rounds: median wall, median of the per-round ratio"
              % (a.tree, a.rounds))
        print("| command | wall s | × limit |")
        print("|---|---|---|")
        for label, _ in commands:
            ratio = statistics.median(t[0] / l[0] for t, l in zip(times[label], times["limit"]))
            print("| %s | %.3f | %.2f |" % (label, statistics.median(t[0] for t in times[label]),
                                           ratio))

    if a.memory_tree:
        print("\ntree %s: peak resident memory (KiB), one run each" % a.memory_tree)
        print("| program | " + " | ".join(tag for tag, _ in builds) + " |")
        print("|---|" + "---|" * len(builds))
        for name in ("penquor", "dramsey", "vorlith 0"):
            row = []
            for tag, bindir in builds:
                argv = [os.path.join(bindir, name.split()[0]), a.memory_tree] + name.split()[1:]
                row.append(str(timed(argv)[2]))
            print("| %s | %s |" % (name, " | ".join(row)))
    print("\nload after: %s" % open("/proc/loadavg").read().strip())


if __name__ == "__main__":
    main()
