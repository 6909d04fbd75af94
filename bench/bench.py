#!/usr/bin/env python3
"""Times penquor, dramsey and vorlith against du, ncdu, gdu and the limit
program on one generated tree, checks every tool's total, counts system calls
and peak memory, and prints one report. bench/run.sh prepares everything and
calls this; see bench/README.md for what each figure means.

Timing: the machine drifts by tens of percent over minutes, so besides one
hyperfine run of all commands (whose runs of one command are back to back) the
commands are also run round-robin: one run of each per round, and each figure
is the median over rounds of that round's ratio. Drift then hits both sides of
a ratio alike.
"""

import argparse
import dataclasses
import functools
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass, field
from typing import Callable, NamedTuple, Optional

MIB = 1024 * 1024


def log(msg):
    print(msg, file=sys.stderr, flush=True)


@dataclass
class Command:
    """One benchmarked command: a pipeline whose last stage writes to /dev/null."""
    key: str
    label: str
    stages: list
    # How the totals check reads what it prints (see the checks below); None:
    # not checked, as a pipe run prints what the /dev/null run of it does.
    check: Optional[Callable] = None
    records: bool = False      # stdout is read as scanner records while it runs
    heavy: bool = False        # fewer hyperfine runs
    measured: bool = True      # system calls and peak memory counted
    traced_by_default: bool = True  # False: strace only with --strace-all
    env: Optional[dict] = None  # the environment of every stage; None: this one's

    @property
    def argv(self):
        return self.stages[0]

    def shell(self):
        return " | ".join(" ".join(shlex.quote(a) for a in s) for s in self.stages)


def run_pipeline(stages, stdout=None, env=None):
    """Runs the stages connected by pipes; returns (wall s, cpu s of stage 0, statuses)."""
    sink = open(os.devnull, "wb") if stdout is None else stdout
    procs = []
    start = time.perf_counter()
    try:
        prev = subprocess.DEVNULL
        for i, argv in enumerate(stages):
            last = i == len(stages) - 1
            p = subprocess.Popen(argv, stdin=prev, stdout=sink if last else subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, env=env)
            if prev is not subprocess.DEVNULL:
                prev.close()
            prev = p.stdout if not last else None
            procs.append(p)
        statuses, cpu = [], 0.0
        for i, p in enumerate(procs):
            _, status, ru = os.wait4(p.pid, 0)
            p.returncode = os.waitstatus_to_exitcode(status)
            statuses.append(p.returncode)
            if i == 0:
                cpu = ru.ru_utime + ru.ru_stime
        wall = time.perf_counter() - start
    finally:
        if stdout is None:
            sink.close()
    return wall, cpu, statuses


def round_robin(commands, rounds, warmup=0):
    """times[key] = list of (wall, cpu) per round; statuses that were not 0 are kept."""
    times = {c.key: [] for c in commands}
    failures = {}
    for r in range(-warmup, rounds):
        t0 = time.monotonic()
        for c in commands:
            wall, cpu, statuses = run_pipeline(c.stages, env=c.env)
            if any(statuses):
                failures[c.key] = statuses
            if r >= 0:
                times[c.key].append((wall, cpu))
        tag = "warm-up round" if r < 0 else f"round {r + 1}/{rounds}"
        log(f"  {tag}: {time.monotonic() - t0:.1f} s")
    return times, failures


def median_ratio(times, num, den, which=0):
    """Median over rounds of num's time / den's time; which: 0 wall, 1 cpu."""
    if num not in times or den not in times:
        return None
    return statistics.median(a[which] / b[which] for a, b in zip(times[num], times[den]))


def run_hyperfine(commands, runs, warmup, json_path, text_path):
    argv = ["hyperfine", "--warmup", str(warmup), "--runs", str(runs), "-i", "--style", "basic",
            "--export-json", json_path]
    for c in commands:
        argv += ["-n", c.key, c.shell()]
    with open(text_path, "w") as out:
        rc = subprocess.call(argv, stdout=out, stderr=subprocess.STDOUT)
    if rc != 0:
        log(f"hyperfine failed (status {rc}); see {text_path}")
        return {}
    with open(json_path) as f:
        return {r["command"]: r for r in json.load(f)["results"]}


# ---------------------------------------------------------------- parsers

def parse_strace_summary(text):
    """Returns (total calls, [(calls, name)] largest first) from `strace -c` output."""
    rows, total = [], None
    for line in text.splitlines():
        f = line.split()
        if len(f) < 5 or not re.fullmatch(r"[\d.]+", f[0]) or not f[3].isdigit():
            continue
        if f[-1] == "total":
            total = int(f[3])
        else:
            rows.append((int(f[3]), f[-1]))
    rows.sort(reverse=True)
    if total is None:
        total = sum(n for n, _ in rows)
    return total, rows


def parse_time_v(text):
    """Peak resident set in bytes from `/usr/bin/time -v` output, or None."""
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    return int(m.group(1)) * 1024 if m else None


def parse_total_line(text):
    m = re.search(r"^TOTAL_SIZE: (\d+)$", text, re.M)
    return int(m.group(1)) if m else None


def parse_dramsey(text, root):
    """{subfolder name: total} from dramsey's lines, plus the lines it could not read."""
    got, bad = {}, []
    prefix = "PENQUOR:"
    for line in text.splitlines():
        path, sep, total = line.rpartition(":")
        if not line.startswith(prefix) or not sep or not total.isdigit():
            bad.append(line)
            continue
        path = path[len(prefix):]
        if path.startswith(root):
            path = path[len(root):].lstrip("/\\")
        got[path] = int(total)
    return got, bad


def scan_vorlith(lines, root):
    """Reads vorlith's records; returns counts and the total of the root's own records."""
    s = dict(lines=0, files=0, subfolders=0, progress=0, complete=0, unreadable=0,
             root_sum=0, after_complete=0)
    for raw in lines:
        s["lines"] += 1
        try:
            rec = json.loads(raw)
        except ValueError:
            s["unreadable"] += 1
            continue
        if not isinstance(rec, dict):
            s["unreadable"] += 1
            continue
        if rec.get("status") == "complete":
            s["complete"] += 1
            continue
        if s["complete"]:
            s["after_complete"] += 1     # every visit has ended before the first one
        if "file" in rec:
            s["files"] += 1
        elif "subfolder" in rec:
            s["subfolders"] += 1
        elif "progress" in rec:
            s["progress"] += 1
            continue
        else:
            s["unreadable"] += 1
            continue
        if rec.get("parent") == root:
            s["root_sum"] += rec.get("totalSize", 0)
    return s


def parse_ncdu_export(path):
    """Total apparent size of an `ncdu -o` export: every item's asize, hard links once."""
    with open(path) as f:
        data = json.load(f)
    total, seen = 0, set()
    stack = [data[3]]
    while stack:
        node = stack.pop()
        if isinstance(node, list):
            stack.extend(node)
            continue
        if node.get("hlnkc"):
            key = (node.get("dev"), node["ino"])
            if key in seen:
                continue
            seen.add(key)
        total += node.get("asize", 0)
    return total


def parse_first_number(text):
    m = re.match(r"\s*(\d+)", text)
    return int(m.group(1)) if m else None


# ---------------------------------------------------------------- checks

class Output(NamedTuple):
    """What one checking run of a command left: its standard output (the text,
    or for the scanner the summary of its records) and a note on its exit status
    and standard error, for the end of the explanation."""
    text: Optional[str]
    records: Optional[dict]
    note: str


class Checked(NamedTuple):
    prints: object
    expected: object
    why: str
    ok: bool


class Tally(NamedTuple):
    """The tree's tally (the generator's manifest) and where the run works."""
    m: dict
    work: str
    root: str

    @property
    def du_like(self):
        m = self.m
        return m["unique_total"] + m["dir_bytes"] + m["link_bytes"]

    @property
    def du_why(self):
        m = self.m
        return (f"each inode once ({m['total'] - m['unique_total']:+d} B of hard links "
                f"left out), plus folders' own st_size ({m['dir_bytes']} B) and links' own "
                f"size ({m['link_bytes']} B)")


def check_total_line(out, t):
    got, want = parse_total_line(out.text), t.m["total"]
    return Checked(got, want, "each name of a regular file once, links not entered" + out.note,
                   got == want)


def check_dramsey(out, t):
    got, bad = parse_dramsey(out.text, t.root)
    want = t.m["subfolders"]
    wrong = sorted(k for k in set(got) | set(want) if got.get(k) != want.get(k))
    why = (f"{len(got)} lines for {len(want)} subfolders; sum leaves out the "
           f"{t.m['root_file_bytes']} B of files lying in the root")
    if wrong:
        why += f"; {len(wrong)} wrong or missing, first: {wrong[0]!r}"
    if bad:
        why += f"; {len(bad)} unreadable lines"
    return Checked(sum(got.values()), t.m["total"] - t.m["root_file_bytes"], why + out.note,
                   not wrong and not bad)


def check_vorlith(out, t, counts=False):
    """counts: the run sends each file and subfolder once (depth 0), so the
    numbers of records must match the tree's."""
    m, s = t.m, out.records
    base = m["scanner_regular_bytes"]
    ways = [(m["scanner_file_link_own_bytes"], "file links at their own lstat size"),
            (0, "file links as 0 B"),
            (m["scanner_file_link_target_bytes"], "file links at their target's size")]
    match = [(extra, w) for extra, w in ways if base + extra == s["root_sum"]]
    extra, how = match[0] if match else (ways[0][0], "no way of counting file links matches")
    why = f"root's records; folder links entered ({base - m['total']:+d} B), {how}"
    problems = []
    if s["complete"] != 2:
        problems.append(f"{s['complete']} completion records")
    if s["after_complete"]:
        problems.append(f"{s['after_complete']} records after a completion record")
    if s["unreadable"]:
        problems.append(f"{s['unreadable']} unreadable records")
    if counts:
        if s["files"] != m["scanner_files"]:
            problems.append(f"{s['files']} file records for {m['scanner_files']} files")
        if s["subfolders"] != m["scanner_subfolders"]:
            problems.append(f"{s['subfolders']} subfolder records for "
                            f"{m['scanner_subfolders']} subfolders")
    why += "".join("; " + p for p in problems) + f"; {s['lines']} lines" + out.note
    return Checked(s["root_sum"], base + extra, why, bool(match) and not problems)


def check_du(out, t):
    got = parse_first_number(out.text)
    return Checked(got, t.du_like, t.du_why + out.note, got == t.du_like)


def check_ncdu(out, t):
    note = out.note
    try:
        got = parse_ncdu_export(os.path.join(t.work, "ncdu.json"))
    except (OSError, ValueError, KeyError, IndexError) as e:
        got, note = None, note + f"; export unreadable: {e}"
    return Checked(got, t.du_like, "like du: " + t.du_why + note, got == t.du_like)


def check_gdu(out, t):
    gdu_like = t.m["unique_total"] + 4096 * t.m["dirs"] + t.m["link_bytes"]
    got = parse_first_number(out.text)
    why = ("like du, but every folder counts 4096 B whatever its st_size "
           f"({gdu_like - t.du_like:+d} B against du)")
    return Checked(got, gdu_like, why + out.note, got in (gdu_like, t.du_like))


def run_for_check(c, t):
    """Runs the command once, its output kept in the work folder (the scanner's
    records are read as they come); returns its Output and exit status."""
    out_path = os.path.join(t.work, f"out-{c.key}.txt")
    err_path = os.path.join(t.work, f"err-{c.key}.txt")
    text = records = None
    with open(err_path, "wb") as err:
        if c.records:
            p = subprocess.Popen(c.argv, stdout=subprocess.PIPE, stderr=err, text=True,
                                 errors="replace")
            records = scan_vorlith(p.stdout, t.root)
            rc = p.wait()
        else:
            with open(out_path, "wb") as out:
                rc = subprocess.call(c.argv, stdout=out, stderr=err)
            with open(out_path, errors="replace") as f:
                text = f.read()
    errors = open(err_path, errors="replace").read().strip()
    note = f"; exit status {rc}" if rc else ""
    note += f"; stderr: {errors.splitlines()[0][:80]}" if errors else ""
    return Output(text, records, note), rc


@dataclass
class TotalRow:
    tool: str
    prints: object
    expected: object
    ok: bool
    why: str


def check_totals(cmds, m, work, root):
    """Runs every checked tool once more and compares what it prints with the tree's tally."""
    tally = Tally(m, work, root)
    rows, broken = [], False
    for c in cmds:
        if c.check is None:
            continue
        out, rc = run_for_check(c, tally)
        checked = c.check(out, tally)
        rows.append(TotalRow(c.label, checked.prints, checked.expected, checked.ok, checked.why))
        if rc or not checked.ok:
            broken = True
    return rows, broken


def count_syscalls(cmds, work, entries):
    res = {}
    for c in cmds:
        if not c.measured:
            continue
        out = os.path.join(work, f"strace-{c.key}.txt")
        log(f"  strace {c.key}")
        rc = subprocess.call(["strace", "-f", "-c", "-o", out, "--"] + c.argv,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            with open(out) as f:
                total, rows = parse_strace_summary(f.read())
        except OSError:
            continue
        res[c.key] = dict(calls=total, per_entry=total / entries, top=rows[:4], status=rc)
    return res


def peak_memory(cmds, work):
    res = {}
    for c in cmds:
        if not c.measured:
            continue
        out = os.path.join(work, f"time-{c.key}.txt")
        subprocess.call(["/usr/bin/time", "-v", "-o", out] + c.argv,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            with open(out) as f:
                res[c.key] = parse_time_v(f.read())
        except OSError:
            pass
    return res


# ---------------------------------------------------------------- report

def fmt_ratio(x):
    return "-" if x is None else f"{x:.2f}"


def verdict(value, limit, below=False):
    if value is None:
        return "n/a"
    return "PASS" if (value < limit if below else value <= limit) else "FAIL"


def parse_args(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--tree", required=True)
    ap.add_argument("--work", required=True, help="folder for outputs and raw figures")
    ap.add_argument("--bin", required=True, help="folder of the native programs")
    ap.add_argument("--limit", required=True, help="the compiled limit program")
    ap.add_argument("--rounds", type=int, default=6)
    ap.add_argument("--hf-runs", type=int, default=5, help="0 skips hyperfine")
    ap.add_argument("--no-strace", action="store_true")
    ap.add_argument("--strace-all", action="store_true", help="also trace vorlith 3 (minutes)")
    ap.add_argument("--wine-tree", help="tree for the Wine figures")
    ap.add_argument("--wine-bin", help="folder of the .exe programs")
    ap.add_argument("--wine-before-bin",
                    help="folder of an earlier build's .exe programs, timed in the same rounds")
    ap.add_argument("--wine-rounds", type=int, default=2, help="timed runs of each under Wine")
    return ap.parse_args(argv)


def find_programs(bindir):
    """{name: path} of our native programs that are built."""
    ours = {}
    for prog in ("penquor", "dramsey", "vorlith"):
        path = os.path.join(bindir, prog)
        if os.access(path, os.X_OK):
            ours[prog] = path
        else:
            log(f"NOTE: {path} is missing: {prog} is skipped (build it with "
                f"cmake --preset native && cmake --build --preset native)")
    return ours


class Figures(NamedTuple):
    """What the measurements gave, by command key."""
    times: dict  # round-robin (wall, cpu) per round
    sc: dict     # system calls
    mem: dict    # peak resident bytes


class Target(NamedTuple):
    name: str
    figure: Callable  # Figures -> the measured value, or None
    limit: float
    below: bool       # strictly below the limit; else at most the limit
    unit: str


class TargetResult(NamedTuple):
    name: str
    value: Optional[float]
    limit: float
    below: bool
    unit: str


def ratio(num, den):
    return lambda f: median_ratio(f.times, num, den)


def calls_per_entry(key):
    return lambda f: f.sc.get(key, {}).get("per_entry")


def peak_mib(key):
    return lambda f: f.mem[key] / MIB if f.mem.get(key) else None


@dataclass
class Tool:
    """One program in the benchmark: its commands, in the order of every round
    and of the report, how each is checked, and the targets it must meet."""
    name: str
    commands: list
    targets: list = field(default_factory=list)


def make_tools(limit, ours, root, work):
    """The table of tools: the limit program, ours that are built, the peers."""
    tools = [Tool("limit", [Command("limit", "limit (1 thread)", [[limit, root]],
                                    check=check_total_line)])]
    if "penquor" in ours:
        tools.append(Tool("penquor", [Command("penquor", "penquor", [[ours["penquor"], root]],
                                              check=check_total_line)], [
            Target("penquor <= 1.1 x limit", ratio("penquor", "limit"), 1.1, False, "x"),
            Target("penquor <= 0.8 x du -sb", ratio("penquor", "du"), 0.8, False, "x"),
            Target("penquor <= 1.3 system calls per entry", calls_per_entry("penquor"), 1.3,
                   False, " calls/entry"),
            Target("penquor peak memory < 16 MiB", peak_mib("penquor"), 16, True, " MiB")]))
    if "dramsey" in ours:
        tools.append(Tool("dramsey", [Command("dramsey", "dramsey", [[ours["dramsey"], root]],
                                              check=check_dramsey)], [
            Target("dramsey <= 1.2 x penquor", ratio("dramsey", "penquor"), 1.2, False, "x"),
            Target("dramsey peak memory < 16 MiB", peak_mib("dramsey"), 16, True, " MiB")]))
    if "vorlith" in ours:
        # The scanner at depths 1 and 3 visits folders again and takes ten to
        # twenty times as long as the rest; they get fewer hyperfine runs and
        # depth 3 no strace by default, which keeps a full run near ten minutes.
        # Each depth runs twice: to /dev/null, checked and measured, and into
        # wc -l, which prints the same records and is only timed.
        commands, pipe_targets = [], []
        for d in ("0", "1", "3"):
            argv = [ours["vorlith"], root, d]
            heavy = d != "0"
            commands.append(Command(
                f"vorlith{d}", f"vorlith {d} >/dev/null", [argv],
                check=functools.partial(check_vorlith, counts=d == "0"),
                records=True, heavy=heavy, traced_by_default=d != "3"))
            commands.append(Command(f"vorlith{d}pipe", f"vorlith {d} | wc -l",
                                    [argv, ["wc", "-l"]], heavy=heavy, measured=False))
            pipe_targets.append(Target(f"vorlith {d} | wc -l <= 1.2 x vorlith {d} >/dev/null",
                                       ratio(f"vorlith{d}pipe", f"vorlith{d}"), 1.2, False, "x"))
        tools.append(Tool("vorlith", commands, [
            Target("vorlith 0 >/dev/null <= 3 x limit", ratio("vorlith0", "limit"), 3.0, False,
                   "x"),
            *pipe_targets,
            Target("vorlith 0 peak memory < 64 MiB", peak_mib("vorlith0"), 64, True, " MiB")]))
    tools.append(Tool("du", [Command("du", "du -sb", [["du", "-sb", root]], check=check_du)]))
    tools.append(Tool("ncdu", [Command(
        "ncdu", "ncdu -0 -o FILE", [["ncdu", "-0", "-o", os.path.join(work, "ncdu.json"), root]],
        check=check_ncdu)]))
    tools.append(Tool("gdu", [Command(
        "gdu", "gdu -n -p -a -s", [["gdu", "-n", "-p", "-a", "-s", "--no-prefix", root]],
        check=check_gdu)]))
    return tools


def commands_of(tools):
    return [c for tool in tools for c in tool.commands]


@dataclass
class Results:
    totals: list
    broken: bool
    times: dict
    run_failures: dict
    hf: dict
    heavy_runs: int
    sc: dict
    mem: dict
    wine: Optional[dict]


def measure(a, cmds, m, root, ours):
    """Runs every measurement; returns their raw results."""
    by_key = {c.key: c for c in cmds}
    log(f"tree {root}: {m['files']} files, {m['dirs']} folders, {m['links']} links "
        f"= {m['entries']} entries")
    log("warming the cache")
    for c in (by_key["limit"], by_key["du"]):
        run_pipeline(c.stages)

    # The checks run every tool once, which also warms the cache for the timing.
    log("checking totals")
    totals, broken = check_totals(cmds, m, a.work, root)

    log(f"round-robin timing, {a.rounds} rounds of {len(cmds)} commands")
    times, run_failures = round_robin(cmds, a.rounds)

    heavy_runs = min(a.hf_runs, 2)
    hf = measure_hyperfine(cmds, a.hf_runs, heavy_runs, a.work)

    sc = {}
    if not a.no_strace:
        log("counting system calls")
        sc = count_syscalls([c for c in cmds if a.strace_all or c.traced_by_default],
                            a.work, m["entries"])
    log("measuring peak memory")
    mem = peak_memory(cmds, a.work)

    wine = None
    if a.wine_tree and a.wine_bin:
        wine = wine_figures(a, ours)
    return Results(totals=totals, broken=broken, times=times, run_failures=run_failures, hf=hf,
                   heavy_runs=heavy_runs, sc=sc, mem=mem, wine=wine)


def measure_hyperfine(cmds, runs, heavy_runs, work):
    """hyperfine's figures by command key; the heavy commands get fewer runs."""
    if runs <= 0:
        return {}
    log(f"hyperfine, {runs} runs of each command ({heavy_runs} of vorlith 1 and 3)")
    hf = run_hyperfine([c for c in cmds if not c.heavy], runs, 1,
                       os.path.join(work, "hyperfine.json"), os.path.join(work, "hyperfine.txt"))
    if any(c.heavy for c in cmds):
        hf.update(run_hyperfine([c for c in cmds if c.heavy], heavy_runs, 0,
                                os.path.join(work, "hyperfine-deep.json"),
                                os.path.join(work, "hyperfine-deep.txt")))
    return hf


def targets_of(tools, figures):
    """Every target of the tools in the table, with its measured value."""
    return [TargetResult(t.name, t.figure(figures), t.limit, t.below, t.unit)
            for tool in tools for t in tool.targets]


def report_tree(p, root, m):
    p("")
    p(f"Tree {root}")
    p(f"  {m['files']} files, {m['dirs']} folders (root included), {m['links']} symbolic links, "
      f"{m['hardlinked_names']} names with hard links; {m['entries']} entries; "
      f"seed {m['seed']}; {m['total']} B in files")


def report_wall_time(p, a, cmds, res):
    times, hf = res.times, res.hf
    p("")
    p(f"Wall time (round-robin: median of {a.rounds} rounds, ratios are medians of per-round "
      f"ratios; hyperfine: {a.hf_runs} back-to-back runs, {res.heavy_runs} for vorlith 1 and 3)")
    p(f"  {'command':<22} {'median s':>9} {'x limit':>8} {'x du -sb':>9} {'cpu s':>7} {'cpu x lim':>9}"
      f" | {'hf median':>9} {'hf mean +- sd':>15} {'hf x lim':>8} {'hf x du':>8}")
    hf_du = hf.get("du", {}).get("median")
    hf_lim = hf.get("limit", {}).get("median")
    for c in cmds:
        t = times[c.key]
        wall = statistics.median(w for w, _ in t)
        cpu = statistics.median(u for _, u in t)
        h = hf.get(c.key)
        hs = (f"{h['median']:>9.3f} {h['mean']:>7.3f} +- {h['stddev'] or 0:<5.3f}"
              f" {fmt_ratio(h['median'] / hf_lim if hf_lim else None):>8}"
              f" {fmt_ratio(h['median'] / hf_du if hf_du else None):>8}") if h else ""
        fail = "  (exit status " + ",".join(map(str, res.run_failures[c.key])) + ")" \
            if c.key in res.run_failures else ""
        p(f"  {c.label:<22} {wall:>9.3f} {fmt_ratio(median_ratio(times, c.key, 'limit')):>8}"
          f" {fmt_ratio(median_ratio(times, c.key, 'du')):>9} {cpu:>7.3f}"
          f" {fmt_ratio(median_ratio(times, c.key, 'limit', 1)):>9} | {hs}{fail}")


def report_totals(p, totals):
    p("")
    p("Totals (each tool's printed figure against the tally of the tree)")
    for r in totals:
        mark = "OK      " if r.ok else "MISMATCH"
        p(f"  {mark} {r.tool:<22} prints {r.prints!s:>14}, expected {r.expected!s:>14}: "
          f"{r.why}")


def report_syscalls(p, a, by_key, sc, entries):
    if not sc:
        return
    untraced = not a.strace_all and any(c.measured and not c.traced_by_default
                                        for c in by_key.values())
    p("")
    p(f"System calls (strace -c -f; per entry = calls / {entries} entries"
      + ("; vorlith 3 not traced" if untraced else "") + ")")
    for key, s in sc.items():
        top = ", ".join(f"{name} {n}" for n, name in s["top"])
        p(f"  {by_key[key].label:<22} {s['calls']:>9} calls {s['per_entry']:>6.2f} per entry"
          f"   ({top})")


def report_memory(p, by_key, mem):
    p("")
    p("Peak memory (/usr/bin/time -v, maximum resident set)")
    for key, b in mem.items():
        p(f"  {by_key[key].label:<22} {('%.1f MiB' % (b / MIB)) if b else '?':>10}")


def report_targets(p, targets):
    p("")
    p("Targets (ratios from the round-robin timing)")
    if not targets:
        p("  none of our programs is built: no target measured")
    for t in targets:
        report_target(p, t)


def report_target(p, t):
    shown = "not measured" if t.value is None else f"measured {t.value:.3f}{t.unit}"
    p(f"  {verdict(t.value, t.limit, t.below):<5} {t.name:<50} {shown}")


def report_wine(p, a, wine):
    if wine:
        p("")
        p(f"Wine figures: tree {wine['tree']}, {wine['entries']} entries, median of "
          f"{a.wine_rounds} rounds; x penquor.exe: median of per-round ratios to the same "
          f"build's penquor.exe")
        for row in wine["rows"]:
            p(f"  {row['label']:<34} {row['wall']:>8.3f} s {fmt_ratio(row['x_penquor']):>7} x"
              f"  prints {row['total']!s:>12}  {row['why']}")
        for t in wine["targets"]:
            report_target(p, t)
    elif a.wine_tree:
        p("")
        p(f"Wine figures: skipped (no penquor.exe or vorlith.exe in {a.wine_bin})")


def report(a, cmds, m, root, res, targets):
    """The report's lines."""
    by_key = {c.key: c for c in cmds}
    out = []
    p = out.append
    report_tree(p, root, m)
    report_wall_time(p, a, cmds, res)
    report_totals(p, res.totals)
    report_syscalls(p, a, by_key, res.sc, m["entries"])
    report_memory(p, by_key, res.mem)
    report_targets(p, targets)
    report_wine(p, a, res.wine)
    return out


def found_faults(res):
    """Whether a tool failed or printed a total that the checks cannot explain."""
    wine_rows = res.wine["rows"] if res.wine else []
    return (res.broken or bool(res.run_failures)
            or any("MISMATCH" in row["why"] for row in wine_rows))


def save(work, root, m, res, targets, text):
    def target_json(t):
        return dict(name=t.name, value=t.value, limit=t.limit,
                    result=verdict(t.value, t.limit, t.below))

    wine = res.wine and dict(res.wine, targets=[[t.name, t.value, t.limit]
                                                for t in res.wine["targets"]])
    with open(os.path.join(work, "report.txt"), "w") as f:
        f.write(text)
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump(dict(tree=root, manifest={k: v for k, v in m.items() if k != "subfolders"},
                       times=res.times, hyperfine=res.hf,
                       totals=[dataclasses.asdict(r) for r in res.totals], syscalls=res.sc,
                       memory=res.mem, wine=wine,
                       targets=[target_json(t) for t in targets]), f, indent=1)


def main(argv=None):
    a = parse_args(argv)
    root = os.path.abspath(a.tree)
    with open(root + ".manifest.json") as f:
        m = json.load(f)
    os.makedirs(a.work, exist_ok=True)
    ours = find_programs(a.bin)
    tools = make_tools(a.limit, ours, root, a.work)
    cmds = commands_of(tools)
    res = measure(a, cmds, m, root, ours)
    targets = targets_of(tools, Figures(res.times, res.sc, res.mem))
    text = "\n".join(report(a, cmds, m, root, res, targets)) + "\n"
    print(text)
    save(a.work, root, m, res, targets, text)
    log(f"report: {os.path.join(a.work, 'report.txt')}; raw figures: {a.work}")
    return 2 if found_faults(res) else 0


class WineRun(NamedTuple):
    """One row of the Wine figures."""
    label: str
    command: Command
    total_of: Callable  # standard output -> the total it prints
    expected: int
    build: str          # "native", "wine" or "wine (before)"
    reference: bool     # the build's penquor, which the row's ratio is to


def wine_plan(a, ours, m, root):
    """The Wine rows: the native programs, then penquor.exe, vorlith.exe 0 and 1
    of each Windows build."""
    win_root = "Z:" + root.replace("/", "\\")
    env = dict(os.environ, WINEDEBUG="-all")
    # Wine shows Unix symbolic links as what they point at: folders to walk and
    # files of the target's size; dangling ones are left out.
    wine_view = m["scanner_regular_bytes"] + m["scanner_file_link_target_bytes"]
    # A link has no size of its own: vorlith records a link to a file with 0.
    scanner_view = m["scanner_regular_bytes"]

    def scanned(given_root):
        return lambda text: scan_vorlith(text.splitlines(), given_root)["root_sum"]

    # (program, its arguments after the root, what the native one prints,
    #  how the total is read given the root, whether it is the reference)
    programs = (("penquor", [], m["total"], lambda _: parse_total_line, True),
                ("vorlith", ["0"], scanner_view, scanned, False),
                ("vorlith", ["1"], scanner_view, scanned, False))
    builds = [("", a.wine_bin)] + ([(" (before)", a.wine_before_bin)] if a.wine_before_bin else [])
    plan = []
    for prog, extra, native_want, reader, reference in programs:
        if prog in ours:
            label = f"{' '.join([prog] + extra)} (native)"
            plan.append(WineRun(label, Command(label, label, [[ours[prog], root] + extra]),
                                reader(root), native_want, "native", reference))
    for suffix, bindir in builds:
        for prog, extra, _, reader, reference in programs:
            exe = os.path.join(bindir, prog + ".exe")
            if not os.path.exists(exe):
                log(f"NOTE: {exe} is missing: skipped under Wine")
                continue
            label = " ".join(["wine", prog + ".exe"] + extra) + suffix
            cmd = Command(label, label, [["wine", exe, win_root] + extra], env=env)
            plan.append(WineRun(label, cmd, reader(win_root), wine_view, "wine" + suffix,
                                reference))
    return plan


def wine_figures(a, ours):
    """Times penquor.exe and vorlith.exe 0 and 1 under Wine beside the native programs,
    all in the same rounds, with each row's ratio to its own build's penquor."""
    root = os.path.abspath(a.wine_tree)
    with open(root + ".manifest.json") as f:
        m = json.load(f)
    plan = wine_plan(a, ours, m, root)
    if not any(run.build.startswith("wine") for run in plan):
        return None
    log(f"Wine figures on {root}")
    subprocess.call(["wine", "cmd", "/c", "exit"], env=dict(os.environ, WINEDEBUG="-all"),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # starts the wineserver once
    checked = {}
    for run in plan:
        # The first run is the warm-up and the one whose output is checked.
        p = subprocess.run(run.command.argv, env=run.command.env, capture_output=True, text=True,
                           errors="replace")
        got = run.total_of(p.stdout)
        if got == run.expected:
            why = "OK" + (": symbolic links followed, as Wine shows them"
                          if run.build != "native" else "")
        elif got == m["total"]:
            why = "as native penquor: links not followed"
        else:
            why = f"MISMATCH: expected {run.expected}"
        if p.returncode:
            why += f"; exit status {p.returncode}"
        checked[run.label] = (got, why)
        log(f"  checked {run.label}")
    times, failures = round_robin([run.command for run in plan], a.wine_rounds)
    reference_of = {run.build: run.label for run in plan if run.reference}
    rows = []
    for run in plan:
        got, why = checked[run.label]
        if run.label in failures:
            why += "; exit status " + ",".join(map(str, failures[run.label]))
        rows.append(dict(label=run.label, build=run.build,
                         wall=statistics.median(w for w, _ in times[run.label]),
                         x_penquor=median_ratio(times, run.label, reference_of.get(run.build)),
                         total=got, why=why))
    targets = [TargetResult(
        "vorlith.exe 0 <= 5 x penquor.exe under Wine",
        next((r["x_penquor"] for r in rows if r["label"] == "wine vorlith.exe 0"), None),
        5.0, False, "x")]
    return dict(tree=root, entries=m["entries"], rows=rows, targets=targets)


if __name__ == "__main__":
    sys.exit(main())
