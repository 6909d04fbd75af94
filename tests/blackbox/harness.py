"""Runs the built programs on fixture trees, natively or as .exe files under Wine.

TOOLKIT_BIN_DIR names the folder with the programs, TOOLKIT_PLATFORM is "native"
or "windows". Tests build their trees with make_tree() in a fresh temporary
folder and translate paths with arg_path()/shown_path(), so that one table of
cases serves both platforms.
"""
import fcntl
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import threading
import unittest

import record_schema

BIN_DIR = os.environ.get("TOOLKIT_BIN_DIR", os.path.join(os.path.dirname(__file__), "../../build/native/bin"))
PLATFORM = os.environ.get("TOOLKIT_PLATFORM", "native")
WINDOWS = PLATFORM == "windows"
NATIVE = not WINDOWS
SEP = "\\" if WINDOWS else "/"
UNPRIVILEGED_USER = "nobody"
WINE_CRASH_NOTICE = b"wine: Unhandled page fault"
# What a Wine program prints when its wineserver goes away under it.
WINE_SERVER_LOST = b"wine client error:"
WINE_SERVER_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts/wine_server.sh")

_wine_prefix_lock = threading.Lock()
_persistent_servers = set()


def program(name):
    return os.path.join(BIN_DIR, name + (".exe" if WINDOWS else ""))


def arg_path(posix_path):
    """The path as it is typed on the program's command line."""
    if WINDOWS:
        return "Z:" + posix_path.replace("/", "\\")
    return posix_path


def shown_path(posix_path):
    """The path as the program prints it, for a path formed by the programs'
    entry path rule below a root given with arg_path()."""
    return arg_path(posix_path)


def join(*parts):
    """Joins printed path parts with the platform's separator."""
    return SEP.join(parts)


def _unprivileged_wine_prefix():
    """A Wine prefix owned by the unprivileged user, built once per machine.
    Test programs run in parallel, so the build is guarded by a file lock and
    a marker written only once wineboot has finished."""
    prefix = "/tmp/toolkit-wine-" + UNPRIVILEGED_USER
    ready = prefix + ".ready"
    with _wine_prefix_lock:
        if os.path.exists(ready):
            return prefix
        with open(prefix + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not os.path.exists(ready):
                shutil.rmtree(prefix, ignore_errors=True)
                os.makedirs(prefix)
                user = pwd.getpwnam(UNPRIVILEGED_USER)
                os.chown(prefix, user.pw_uid, user.pw_gid)
                subprocess.run(_as_unprivileged(["wineboot", "-i"]), env=_wine_env(prefix),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
                # Let the prefix's wineserver finish writing before anyone uses it.
                subprocess.run(_as_unprivileged(["wineserver", "-w"]), env=_wine_env(prefix),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
                open(ready, "w").close()
    return prefix


def _keep_wineserver_running(prefix, unprivileged):
    """Starts, once per test process, a wineserver for the prefix that stays
    until it is killed (scripts/wine_server.sh says why). Test programs run in
    parallel, so this is done under a file lock, and no test's program starts
    before the server's background programs run."""
    with _wine_prefix_lock:
        if prefix in _persistent_servers:
            return
        _persistent_servers.add(prefix)
        name = os.path.basename(prefix) if prefix else "default-%d" % os.geteuid()
        with open(os.path.join(tempfile.gettempdir(), "toolkit-wineserver-%s.lock" % name), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            start = ["bash", WINE_SERVER_SCRIPT]
            subprocess.run(_as_unprivileged(start) if unprivileged else start, env=_wine_env(prefix),
                           stdin=subprocess.DEVNULL, timeout=120)


def _wine_env(prefix=None):
    env = dict(os.environ, WINEDEBUG="-all")
    if prefix:
        env["WINEPREFIX"] = prefix
        env["HOME"] = prefix
    return env


def _as_unprivileged(command):
    return ["setpriv", "--reuid=" + UNPRIVILEGED_USER, "--regid=nogroup", "--clear-groups"] + command


def command(name, args, unprivileged=False, closed=None):
    """The command line and environment that start a program with the given
    arguments on this platform: under Wine for the Windows build, as the
    unprivileged user when asked, and with the standard stream numbered
    `closed` (1 or 2) not open at all when given."""
    command = [program(name)] + list(args)
    env = dict(os.environ)
    if WINDOWS:
        command = ["wine"] + command
        prefix = _unprivileged_wine_prefix() if unprivileged else None
        _keep_wineserver_running(prefix, unprivileged)
        env = _wine_env(prefix)
    if unprivileged:
        command = _as_unprivileged(command)
    if closed is not None:
        # The arguments stay positional parameters: nothing of them is parsed by the shell.
        command = ["sh", "-c", 'exec "$@" %d>&-' % closed, "sh"] + command
    return command, env


def run(name, args, unprivileged=False, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
        timeout=300, cwd=None, pass_fds=(), stdout_closed=False):
    """Runs a program with the given arguments and returns the CompletedProcess
    (stdout and stderr as bytes). stdout_closed starts it with no standard
    output at all (descriptor 1 closed)."""
    command_line, env = command(name, args, unprivileged, closed=1 if stdout_closed else None)
    if stdout_closed:
        stdout = subprocess.DEVNULL
    result = subprocess.run(command_line, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                            timeout=timeout, env=env, cwd=cwd, pass_fds=pass_fds)
    # Every failure of the programs says why on standard error. Under Wine a
    # run has been seen (once in some thousands) to end with status 1 and
    # nothing on either stream, as the program does when it has no standard
    # error at all: its messages went nowhere.
    silent_failure = (result.returncode != 0 and not result.stderr
                      and not stdout_closed and not result.stdout)
    if WINDOWS and (WINE_CRASH_NOTICE in result.stderr or WINE_SERVER_LOST in result.stderr
                    or result.returncode == -signal.SIGSEGV or silent_failure):
        # Wine 8 now and then faults inside its own process teardown, after the
        # program has written everything and exited; sometimes with its notice,
        # sometimes with Wine's own process killed by SIGSEGV and nothing said
        # (a fault in the Windows program itself is an exception that Wine
        # reports, never a Unix signal). A program can also lose its wineserver
        # as it starts, if the server was quitting just then; or lose what it
        # writes on standard error (silent_failure above). Such a run says
        # nothing about the program; run it once more, and let a second fault
        # stand.
        result = subprocess.run(command_line, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                                timeout=timeout, env=env, cwd=cwd, pass_fds=pass_fds)
    if name == "vorlith" and result.stdout:
        record_schema.check_records(result.stdout)
    return result


def closed_pipe():
    """The writing end of a pipe whose reader is already gone (caller closes it)."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    return write_end


def running_as_root():
    return os.geteuid() == 0


def make_tree(root, layout):
    """Creates a tree from a dict: name -> int (file of that many bytes, sparse
    when large), dict (subfolder), or ("link", target) for a symbolic link."""
    os.makedirs(root, exist_ok=True)
    for name, value in layout.items():
        path = os.path.join(root, name)
        if isinstance(value, dict):
            make_tree(path, value)
        elif isinstance(value, tuple) and value[0] == "link":
            os.symlink(value[1], path)
        else:
            with open(path, "wb") as f:
                if value > 1 << 20:
                    f.truncate(value)
                else:
                    f.write(b"x" * value)


class FixtureTestCase(unittest.TestCase):
    """Gives each test a fresh temporary folder, self.tmp, readable by everyone."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="toolkit-")
        os.chmod(self.tmp, 0o755)

    def tearDown(self):
        for dirpath, dirnames, _ in os.walk(self.tmp):
            for d in dirnames:
                path = os.path.join(dirpath, d)
                if not os.path.islink(path):
                    os.chmod(path, 0o755)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def tree(self, layout, name="root"):
        root = os.path.join(self.tmp, name)
        make_tree(root, layout)
        return root
