#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Runs ziri where other users, signals, limits and odd files make a shared
Linux host hostile, one row per case, and checks that each run ends soundly:
its exit status, standard error, the files left behind, the contents, owner
and mode of the launch batch and that what another user's link points at
stays untouched.

The rows fall into groups by what they need (GROUPS): root to act as
another user, strace, file leases, to exchange two names at once, to run
in a new pid, user or mount namespace or with a capability dropped, to
mount an image through a loop device, combinations of those, or nothing.
A row that mounts an image unmounts it. With --needs GROUP only
that group's rows run, and the script exits 77 (skipped) when what the
group needs is missing here, 1 when a row failed and 0 when every row of
it ran and passed; so each group is a test of its own. Without --needs
every row runs, each row that cannot run here is named as skipped, and
the script exits 77 only when nothing ran.

Usage: hostile_test.py [--needs GROUP] ZIRI_BINARY
       hostile_test.py --groups    (the group names, one a line; "serial"
                                    after one that may run beside no other
                                    test)
"""
import concurrent.futures
import ctypes
import dataclasses
import errno
import fcntl
import os
import platform
import pty
import re
import resource
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

from report_lines import cause_parts, split_report

SKIP = 77
OTHER = 60001  # Another user (no account), for the shared-host rows.


def setpriv_as(uid, groups=()):
    """setpriv's command to run as user and group `uid` with only the
    supplementary groups `groups`."""
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}"] + (
        [f"--groups={','.join(map(str, groups))}"] if groups
        else ["--clear-groups"])


SETPRIV = setpriv_as(OTHER)
OTHER2 = 60002  # A third user, for rows with two other users.
# The id the kernel shows for an owner it cannot map: nobody.
NOBODY = 65534
# Groups that OTHER is not in unless a row gives them as its supplementary
# groups; no names needed.
GROUP_A, GROUP_B = 4201, 4202

FRAME = b"REM  ===================================== \r\n"
TAIL = (FRAME + b"REM    WILDCAT launch batch made by ZIRI   \r\n"
        b"REM    ZIRI - mailer hand-off translator   \r\n" + FRAME)


def batch(launch_line):
    return b"@ECHO OFF\r\n" + launch_line + b"\r\n" + TAIL


HANDOFF = b"x 2400 y 7 /\r\n"
BATCH = batch(b"WILDCAT /B 2400 7")  # What HANDOFF gives with IM 3.
OLD = b"@ECHO OFF\r\nWILDCAT /B 300 1\r\n"
VICTIM = b"setting=1\r\n"
FOREIGN = b"not a launch batch\n"
NOTES = b"mysql -u root -pS3cret db\n"  # Root's notes, 0600.
# The hidden names of process 1, made the way they once were.
PRE_MADE = [f".ziri-1-{n}.tmp" for n in range(100)]

# LeakSanitizer cannot run under ptrace; the sanitizer build still checks
# everything else. A SIGSEGV, SIGBUS or SIGFPE that another process sends is
# the program's to handle, not the sanitizer's to report.
ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:handle_segv=0:"
           "handle_sigbus=0:handle_sigfpe=0")


# The groups of rows, each with what it needs (checked by `available`).
# A group marked serial changes a setting of the whole host while it runs,
# so no other test may run beside it.
GROUPS = {
    "none": (),
    "other-user": ("other user",),
    "strace": ("strace",),
    "lease": ("lease",),
    "other-user-strace": ("other user", "strace"),
    "other-user-hardlinks": ("other user",),
    "other-user-exchange": ("other user", "exchange"),
    "other-user-pidns": ("other user", "pid namespace"),
    "other-user-untyped": ("other user", "untyped listing"),
    "root-caps": ("dropped capabilities",),
    "root-userns": ("user namespace",),
    "other-user-userns": ("other user", "another user's namespace"),
    "root-overlay": ("mount namespace", "overlay"),
    "root-attributes": ("append-only directories", "strace"),
    "root-mountns": ("mount namespace",),
}
SERIAL_GROUPS = set()


# What a row sets up, relative to its own directory. Symbolic link targets
# are made absolute unless asked otherwise. An item with an `undo` method
# holds something (a descriptor, a process) until the row has ended.

def start_as_user(uid, action):
    """Starts `action()` in a child process that runs as user and group
    `uid` without other groups; returns its pid."""
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            os.setgroups([])
            os.setresgid(uid, uid, uid)
            os.setresuid(uid, uid, uid)
            action()
            code = 0
        except BaseException as e:
            print(f"as user {uid}: {e!r}", file=sys.stderr)
        finally:
            os._exit(code)
    return pid


def as_user(uid, action):
    """Calls `action()` as user `uid` (see start_as_user); raises if it
    fails."""
    _, status = os.waitpid(start_as_user(uid, action), 0)
    if status != 0:
        raise RuntimeError(f"an action as user {uid} failed")


AT_FDCWD = -100
RENAME_EXCHANGE = 2
# renameat2's number, for a C library without the function.
RENAMEAT2 = {"x86_64": 316, "aarch64": 276, "riscv64": 276}


def exchanger():
    """A function that swaps two names at once (renameat2 with
    RENAME_EXCHANGE), or None where there is no way to call it."""
    libc = ctypes.CDLL(None, use_errno=True)
    if hasattr(libc, "renameat2"):
        def call(a, b):
            return libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE)
    elif platform.machine() in RENAMEAT2:
        number = RENAMEAT2[platform.machine()]

        def call(a, b):
            return libc.syscall(number, AT_FDCWD, a, AT_FDCWD, b,
                                RENAME_EXCHANGE)
    else:
        return None

    def exchange(a, b):
        if call(os.fsencode(a), os.fsencode(b)) != 0:
            err = ctypes.get_errno()
            raise OSError(err, os.strerror(err))
    return exchange


def own(path, uid, mode, gid=None):
    """Gives `path` to user `uid` (unless None) and group `gid` (the same as
    `uid` unless given), then `mode`: the change of owner would clear set-id
    bits."""
    if gid is None:
        gid = uid
    if uid is not None or gid is not None:
        os.chown(path, -1 if uid is None else uid, -1 if gid is None else gid)
    os.chmod(path, mode)


@dataclasses.dataclass
class Dir:
    path: str
    mode: int = 0o755
    uid: int = None
    gid: int = None

    def make(self, top):
        p = os.path.join(top, self.path)
        os.mkdir(p)
        own(p, self.uid, self.mode, self.gid)


@dataclasses.dataclass
class File:
    path: str
    data: bytes
    mode: int = 0o644
    uid: int = None
    gid: int = None

    def make(self, top):
        p = os.path.join(top, self.path)
        with open(p, "wb") as f:
            f.write(self.data)
        own(p, self.uid, self.mode, self.gid)


def made_by(by, action):
    if by is None:
        action()
    else:
        as_user(by, action)


@dataclasses.dataclass
class Symlink:
    path: str
    target: str
    by: int = None  # OTHER: made by that user.
    relative: bool = False  # The target relative to the link's directory.

    def make(self, top):
        p = os.path.join(top, self.path)
        target = os.path.join(top, self.target)
        if self.relative:
            target = os.path.relpath(target, os.path.dirname(p))
        made_by(self.by, lambda: os.symlink(target, p))


@dataclasses.dataclass
class HardLink:
    """A second name for `existing` (a symbolic link itself, not what it
    points at)."""
    path: str
    existing: str
    by: int = None  # OTHER: made by that user.

    def make(self, top):
        existing = os.path.join(top, self.existing)
        p = os.path.join(top, self.path)
        made_by(self.by, lambda: os.link(existing, p, follow_symlinks=False))


@dataclasses.dataclass
class Renamed:
    """`source` moved onto `path` (mv), by another user where given."""
    path: str
    source: str
    by: int = None

    def make(self, top):
        made_by(self.by, lambda: os.rename(os.path.join(top, self.source),
                                           os.path.join(top, self.path)))


@dataclasses.dataclass
class Fifo:
    path: str
    mode: int = 0o644

    def make(self, top):
        os.mkfifo(os.path.join(top, self.path))
        os.chmod(os.path.join(top, self.path), self.mode)


@dataclasses.dataclass
class FifoWithReader:
    """A FIFO with a reader that never reads; as a check, whatever reached
    the reader must be nothing."""
    path: str
    mode: int = 0o600
    reader: int = None

    def make(self, top):
        Fifo(self.path, self.mode).make(top)
        self.reader = os.open(os.path.join(top, self.path),
                              os.O_RDONLY | os.O_NONBLOCK)

    def check(self, top, inodes):
        try:
            got = os.read(self.reader, 4096)
        except BlockingIOError:
            got = b""
        return [f"the reader of {self.path} got {got[:40]!r}"] if got else []

    def undo(self):
        os.close(self.reader)


@dataclasses.dataclass
class Device:
    """A character device node of root's with the null device's numbers:
    what reaches it is gone, so only the run's ending tells whether it was
    written."""
    path: str
    mode: int = 0o600

    def make(self, top):
        p = os.path.join(top, self.path)
        os.mknod(p, self.mode | stat.S_IFCHR, os.makedev(1, 3))
        os.chmod(p, self.mode)


# Holds a write lease on a file until a lease break comes (SIGIO), or for
# 30 s; says so with an empty line once it holds it. With "keep" it goes on
# holding it after the break, until the system takes it away.
LEASE_HOLDER = """
import fcntl, os, signal, sys, time
signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGIO])
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)
print(flush=True)
signal.sigtimedwait([signal.SIGIO], 30)
if sys.argv[2:] == ["keep"]:
    time.sleep(60)
"""


def start_holder(what, script, *args, user=None):
    """Starts the Python `script` with `args` (as `user`, where given) and
    returns it once it says (with an empty line) that it holds `what`;
    raises if it does not."""
    holder = subprocess.Popen(
        ([] if user is None else setpriv_as(user)) + [sys.executable, "-c",
                                                       script, *args],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    if holder.stdout.readline() != b"\n":
        holder.kill()
        holder.wait()
        raise RuntimeError(f"no {what}")
    holder.stdout.close()
    return holder


def stop_holder(holder):
    holder.kill()
    holder.wait()


@dataclasses.dataclass
class Leased:
    """An existing file under another process's write lease, which it
    gives up when the lease is broken (an open waits for that), or with
    `keep` only when the system's lease-break time has run out."""
    path: str
    keep: bool = False
    holder: subprocess.Popen = None

    def make(self, top):
        self.holder = start_holder(
            f"write lease on {self.path}", LEASE_HOLDER,
            os.path.join(top, self.path), *["keep"] * self.keep)

    def undo(self):
        stop_holder(self.holder)


# Holds a lock (flock) on a file, shared or exclusive, for 60 s; says so
# with an empty line once it holds it.
LOCK_HOLDER = """
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.flock(fd, fcntl.LOCK_SH if sys.argv[2] == "shared" else fcntl.LOCK_EX)
print(flush=True)
time.sleep(60)
"""


@dataclasses.dataclass
class Locked:
    """An existing file that another process holds locked (flock)."""
    path: str
    shared: bool = False
    holder: subprocess.Popen = None
    by: int = None  # The holder runs as this user.

    def make(self, top):
        kind = "shared" if self.shared else "exclusive"
        self.holder = start_holder(f"{kind} lock on {self.path}", LOCK_HOLDER,
                                   os.path.join(top, self.path), kind,
                                   user=self.by)

    def undo(self):
        stop_holder(self.holder)


@dataclasses.dataclass
class FullFifo:
    """A FIFO whose reader lets the pipe fill up and starts reading only
    `delay` seconds later; as a check, what reached the reader after the
    filling must be the new batch."""
    path: str
    delay: float = 1
    reader: int = None
    filled: int = 0
    got: bytes = b""
    drainer: threading.Thread = None

    def make(self, top):
        p = os.path.join(top, self.path)
        Fifo(self.path).make(top)
        self.reader = os.open(p, os.O_RDONLY | os.O_NONBLOCK)
        writer = os.open(p, os.O_WRONLY | os.O_NONBLOCK)
        try:
            while True:
                self.filled += os.write(writer, b"f" * 65536)
        except BlockingIOError:
            pass
        finally:
            os.close(writer)
        self.drainer = threading.Thread(target=self.drain)
        self.drainer.start()

    def drain(self):
        """Reads the filling and the batch, or for at most 10 s; a pipe
        without a writer reads as its end, and the run's writer may come
        later."""
        time.sleep(self.delay)
        want = self.filled + len(BATCH)
        deadline = time.monotonic() + 10
        chunks = []
        while sum(map(len, chunks)) < want and time.monotonic() < deadline:
            try:
                chunk = os.read(self.reader, 65536)
            except BlockingIOError:
                chunk = b""
            if chunk:
                chunks.append(chunk)
            else:
                time.sleep(0.01)
        self.got = b"".join(chunks)

    def check(self, top, inodes):
        self.drainer.join()
        filling, rest = self.got[:self.filled], self.got[self.filled:]
        if filling != b"f" * self.filled:
            return [f"the reader of {self.path} lost some of the filling"]
        return [] if rest == BATCH else [
            f"the reader of {self.path} got {rest[:40]!r} after the filling"]

    def undo(self):
        self.drainer.join()
        os.close(self.reader)


@dataclasses.dataclass
class LinkChain:
    """`path` -> `path`.1 -> ... -> `target`: `hops` symbolic links in a
    row, each relative to its directory."""
    path: str
    target: str
    hops: int

    def names(self):
        return [self.path] + [f"{self.path}.{i}" for i in range(1, self.hops)]

    def make(self, top):
        names = self.names()
        for name, target in zip(names, names[1:] + [self.target]):
            Symlink(name, target, relative=True).make(top)


@dataclasses.dataclass
class UntypedFs:
    """An ext4 file system whose listings give no entry types (made without
    its filetype feature), in an image beside `path`, mounted at `path`
    through a loop device until the row ends."""
    path: str
    mount_point: str = None

    def make(self, top):
        mount_point = os.path.join(top, self.path)
        mount_untyped_fs(mount_point + ".img", mount_point)
        self.mount_point = mount_point

    def undo(self):
        if self.mount_point:
            subprocess.run(["umount", self.mount_point], check=True)


def mount_untyped_fs(image, mount_point):
    """Makes an 8 MiB ext4 image `image` whose listings give no entry types
    and mounts it at `mount_point` (made here), its root directory 0755 and
    empty."""
    with open(image, "wb") as f:
        f.truncate(8 << 20)
    subprocess.run(["mkfs.ext4", "-q", "-F", "-O", "^filetype,^has_journal",
                    image], check=True, capture_output=True, timeout=30)
    os.mkdir(mount_point)
    subprocess.run(["mount", "-o", "loop", image, mount_point], check=True,
                   capture_output=True, timeout=30)
    try:
        os.rmdir(os.path.join(mount_point, "lost+found"))
        os.chmod(mount_point, 0o755)
    except OSError:
        subprocess.run(["umount", mount_point])
        raise


def in_mount_namespace(*mounts):
    """A command prefix: the rest runs in a mount namespace of its own,
    private, once the shell commands `mounts` have run there (paths relative
    to the row's directory), so that nothing is mounted outside it."""
    script = "; ".join(("set -e",) + mounts + ('exec "$@"',))
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
            script, "sh"]


def overlay_mount(base):
    """The shell command that mounts the overlay of `base`/lower and
    `base`/upper on `base`/merged (no index, as a container's root)."""
    q = shlex.quote
    return (f"mount -t overlay overlay -o lowerdir={q(base)}/lower,"
            f"upperdir={q(base)}/upper,workdir={q(base)}/work "
            f"{q(base)}/merged")


@dataclasses.dataclass
class AppendOnly:
    """A directory of the row made append-only (chattr +a), and made
    ordinary again when the row ends, whatever happened."""
    path: str
    made: list = dataclasses.field(default_factory=list)

    def make(self, top):
        self.made.append(os.path.join(top, self.path))
        subprocess.run(["chattr", "+a", self.made[-1]], check=True,
                       capture_output=True)

    def undo(self):
        # A setup may be made twice at once (a probe beside the row's, made
        # after it and undone before it): the last one made goes first.
        if self.made:
            subprocess.run(["chattr", "-a", self.made.pop()],
                           capture_output=True)


DEEP_NAME = "N" * 200
DEEP_LEVELS = 24


def open_deep(top, levels):
    """A descriptor of the directory `levels` deep under top/deep."""
    fd = os.open(os.path.join(top, "deep"), os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(levels):
        inner = os.open(DEEP_NAME, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = inner
    return fd


@dataclasses.dataclass
class DeepLinks:
    """deep/ with 24 levels of 200-byte names (4,824 bytes, more than one
    path may hold), and two relative links of about 2,400 bytes: work/L1
    to level 12, and L2 there to level 24."""
    path: str = "deep"

    def make(self, top):
        os.mkdir(os.path.join(top, "deep"))
        fd = os.open(os.path.join(top, "deep"), os.O_RDONLY | os.O_DIRECTORY)
        for level in range(1, DEEP_LEVELS + 1):
            os.mkdir(DEEP_NAME, dir_fd=fd)
            inner = os.open(DEEP_NAME, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
            if level == DEEP_LEVELS // 2:
                os.symlink("/".join([DEEP_NAME] * (DEEP_LEVELS // 2)), "L2",
                           dir_fd=fd)
        os.close(fd)
        os.symlink("../deep/" + "/".join([DEEP_NAME] * (DEEP_LEVELS // 2)),
                   os.path.join(top, "work", "L1"))
        self.top = top

    top: str = None

    def undo(self):
        # Longer than a path may be: removed one held directory at a time.
        shutil.rmtree(os.path.join(self.top, "deep"))


@dataclasses.dataclass
class DeepHolds:
    """The deepest directory of DeepLinks holds exactly ZIRI.BAT with these
    bytes."""
    data: bytes

    def check(self, top, inodes):
        fd = open_deep(top, DEEP_LEVELS)
        try:
            names = os.listdir(fd)
            if names != ["ZIRI.BAT"]:
                return [f"the deepest directory holds {names}"]
            batch = os.open("ZIRI.BAT", os.O_RDONLY, dir_fd=fd)
            with os.fdopen(batch, "rb") as f:
                data = f.read()
            return [] if data == self.data else [
                f"the deep batch holds {data[:80]!r}"]
        finally:
            os.close(fd)


def removed(path):
    """An act: `path` removed, as its owner may remove it meanwhile."""
    def act(top, pid):
        os.unlink(os.path.join(top, path))
    return act


# What a row expects afterwards. Each check returns what differed.

@dataclasses.dataclass
class Holds:
    """A regular file with these bytes (and owner, mode, inode if given)."""
    path: str
    data: bytes
    mode: int = None
    uid: int = None
    same_inode: bool = False  # The inode it had after the setup.
    gid: int = None
    new_inode: bool = False  # Not the inode it had after the setup.

    def check(self, top, inodes):
        p = os.path.join(top, self.path)
        try:
            st = os.lstat(p)
        except FileNotFoundError:
            return [f"{self.path} is missing"]
        if not stat.S_ISREG(st.st_mode):
            return [f"{self.path} is no regular file"]
        with open(p, "rb") as f:
            data = f.read()
        diffs = []
        if data != self.data:
            diffs.append(f"{self.path} holds {data[:80]!r}")
        if self.mode is not None and stat.S_IMODE(st.st_mode) != self.mode:
            diffs.append(f"{self.path} has mode {stat.S_IMODE(st.st_mode):o}, "
                         f"expected {self.mode:o}")
        if self.uid is not None and st.st_uid != self.uid:
            diffs.append(f"{self.path} is owned by {st.st_uid}, "
                         f"expected {self.uid}")
        if self.gid is not None and st.st_gid != self.gid:
            diffs.append(f"{self.path} has group {st.st_gid}, "
                         f"expected {self.gid}")
        if self.same_inode and st.st_ino != inodes.get(self.path):
            diffs.append(f"{self.path} is a new file (the inode changed)")
        if self.new_inode and st.st_ino == inodes.get(self.path):
            diffs.append(f"{self.path} was written in place, not replaced")
        return diffs


@dataclasses.dataclass
class LinksTo:
    """A symbolic link, still pointing where the setup made it point."""
    path: str
    target: str

    def check(self, top, inodes):
        p = os.path.join(top, self.path)
        if not os.path.islink(p):
            return [f"{self.path} is no symbolic link any more"]
        if os.readlink(p) != os.path.join(top, self.target):
            return [f"{self.path} points at {os.readlink(p)}"]
        return []


@dataclasses.dataclass
class Lists:
    """A directory with exactly these entries."""
    path: str
    names: list

    def check(self, top, inodes):
        names = set(os.listdir(os.path.join(top, self.path)))
        extra = sorted(names - set(self.names))
        lacking = sorted(set(self.names) - names)
        return ([f"{self.path}/ holds {some(extra)} too"] if extra else []) + (
            [f"{self.path}/ lacks {some(lacking)}"] if lacking else [])


def some(names, most=4):
    """A list of names for a message, cut after the first `most`."""
    shown = ", ".join(names[:most])
    return shown + (f" and {len(names) - most} more"
                    if len(names) > most else "")


def hidden_files(top):
    """The hidden files of a run (.ziri-*) anywhere below `top`."""
    return [os.path.relpath(os.path.join(path, name), top)
            for path, dirs, files in os.walk(top)
            for name in dirs + files if name.startswith(".ziri-")]


@dataclasses.dataclass
class NoHidden:
    """No hidden file of a run anywhere in the row's directory."""

    def check(self, top, inodes):
        left = sorted(hidden_files(top))
        return [f"{len(left)} hidden files left: {some(left)}"] if left else []


@dataclasses.dataclass
class Calls:
    """The run's trace (the row's strace) shows `count` calls that match
    `pattern` (a regular expression from the call's name on)."""
    pattern: str
    count: int
    what: str

    def check(self, top, inodes):
        with open(os.path.join(top, "trace"), encoding="latin-1") as f:
            lines = f.read().splitlines()
        seen = sum(1 for line in lines
                   if re.match(r"(?:\d+\s+)?" + self.pattern, line))
        return [] if seen == self.count else [
            f"the trace shows {seen} {self.what}, expected {self.count}"]


@dataclasses.dataclass
class Reported:
    """Some failure status N, reported as error N at this location."""
    location: int


@dataclasses.dataclass(frozen=True)
class CallHolding:
    """The first call whose arguments hold `text`, as a row's n-th call."""
    text: str


@dataclasses.dataclass
class Row:
    name: str
    setup: list
    args: list
    status: object  # An exit status, or Reported.
    stderr: bytes = b""  # None: not looked at (it cannot be read).
    after: list = ()
    needs: str = "none"  # The group of GROUPS the row belongs to.
    cwd: str = "work"
    user: int = None  # Run as this user, through setpriv.
    umask: int = 0o022
    file_size_limit: int = None
    # capture (and it must stay empty), full, gone (a pipe without a
    # reader), closed
    stdout: str = "capture"
    # capture, gone (a pipe without a reader), stalled (a full pipe that is
    # never read: once the run blocks writing to it, `while_stalled` is
    # checked and SIGTERM sent), terminal (a pseudo terminal: `stderr` is
    # what reached its screen)
    stderr_to: str = "capture"
    while_stalled: list = ()
    # (call, errno[, n]): every such call fails with it, from the
    # installation of the handlers on, or only the n-th from there (strace;
    # what the loader does before is left); n may be CallHolding(text), the
    # first such call whose arguments hold the text. "signal=N" for the
    # errno sends signal N at the call instead. A list of them for calls of
    # different names.
    inject: object = None
    runs: int = 1  # Each run must give the same ending.
    timeout: float = 10
    # Keep a writer open on this FIFO and send SIGINT once the run blocks
    # reading it.
    interrupt_fifo: str = None
    # (FIFO, bytes): a writer sends the bytes, then stays open and silent.
    feed_fifo: tuple = None
    # Start with descriptors 0, 1 and 2 closed, and check in a trace that
    # the run opens no file as one of them.
    closed_standard: bool = False
    # The line after the report, exactly (None: its form is checked).
    cause: bytes = None
    # With `inject`: only the calls that name this path (relative to `cwd`)
    # count, from the start of the run.
    inject_path: str = None
    # Send SIGINT this many seconds after the start; `timeout` then counts
    # from the start.
    interrupt_after: float = None
    # The command runs under this one (setpriv dropping a capability,
    # unshare).
    prefix: tuple = ()
    # The command runs under this one as `user` (a user namespace that user
    # makes).
    within_user: tuple = ()
    # The supplementary groups of `user` (none without them).
    groups: tuple = ()
    # Signals ignored from the start (nohup; SIGINT in a background job).
    ignored: tuple = ()
    # With interrupt_fifo: the writer sends these bytes after the SIGINT.
    feed_after_interrupt: bytes = None
    # Another process sends this signal while strace holds the run at the
    # one gathering write of the batch.
    signal_at_write: int = None

    def run(self, ziri, top):
        return run_row(ziri, self, top)


# Rows of their own kind: each makes its setup, runs and returns what
# differed.

@dataclasses.dataclass
class HiddenNames:
    """The hidden names that runs take, seen in a trace: each run takes
    names of its own, none of which holds its process id."""
    name: str
    runs: int = 3
    needs: str = "strace"

    def run(self, ziri, top):
        for item in WITH_OLD:
            item.make(top)
        trace = os.path.join(top, "trace")
        taken = set()
        diffs = []
        for n in range(1, self.runs + 1):
            r = subprocess.run(
                ["strace", "-f", "-qq", "-o", trace, "-e",
                 "trace=?open,openat,linkat,?rename,?renameat,?renameat2,"
                 "?unlink,unlinkat", ziri] + IM,
                cwd=os.path.join(top, "work"), stdin=subprocess.DEVNULL,
                capture_output=True, env=ENV, timeout=10)
            if r.returncode != 0 or r.stderr:
                diffs.append(f"run {n}: {describe(r.returncode)}, standard "
                             f"error {r.stderr!r}")
            with open(trace, encoding="latin-1") as f:
                text = f.read()
            pid = re.match(r"\d+", text).group()
            names = set(re.findall(r'\.ziri-[^"/]*', text))
            if not names:
                diffs.append(f"run {n} took no hidden name")
            for name in sorted(names):
                if re.search(rf"(?<!\d){pid}(?!\d)", name):
                    diffs.append(f"run {n}: hidden name {name} holds its "
                                 f"process id")
                if name in taken:
                    diffs.append(f"run {n}: hidden name {name} again")
            taken |= names
        return diffs + [d for check in NEW_BATCH + [NoHidden()]
                        for d in check.check(top, {})]


# A directory entry that another user swaps between a directory and a link
# to root's directory 0700: share/x starts as the directory, share/y as the
# link.
RACE_SETUP = [Dir("work"), File("work/dobbs.bat", HANDOFF),
              Dir("share", 0o1777), Dir("share/x", uid=OTHER),
              Dir("victim", 0o700), File("victim/some.conf", VICTIM, 0o600),
              Symlink("share/y", "victim", by=OTHER)]
RACE_ARGS = ["../share/x", "IM", "3"]


def race_ending(status, err):
    """What is wrong with the ending of a run in a race (None if nothing):
    it writes the batch, or refuses with 75 at the open or the close."""
    if status == 0 and err == b"":
        return None
    report, _ = split_report(err)
    if status == 75 and re.fullmatch(rb"\nError 75 at pgm-ctr: 60[23]\n",
                                     report):
        return None
    return f"{describe(status)}, standard error {err!r}"


def race_leftovers(top):
    """What a race left where it must not: anything new in root's
    directory, a hidden file anywhere, a batch that is not whole."""
    checks = [Holds("victim/some.conf", VICTIM),
              Lists("victim", ["some.conf"]), Lists("share", ["x", "y"]),
              NoHidden()]
    real = [name for name in ("x", "y")
            if os.path.isdir(os.path.join(top, "share", name))
            and not os.path.islink(os.path.join(top, "share", name))]
    if len(real) != 1:
        return [f"share/ holds {len(real)} directories"]
    if os.listdir(os.path.join(top, "share", real[0])):
        checks += [Lists(f"share/{real[0]}", ["ZIRI.BAT"]),
                   Holds(f"share/{real[0]}/ZIRI.BAT", BATCH)]
    return [d for check in checks for d in check.check(top, {})]


def swap_race_names(top):
    """share/x and share/y change places, as their owner does it."""
    x, y, t = (os.path.join(top, "share", name) for name in "xyt")

    def swap():
        os.rename(x, t)
        os.rename(y, x)
        os.rename(t, y)
    as_user(OTHER, swap)


# The calls a run is held at, and for how long (microseconds).
HELD_CALLS = "linkat,?rename,?renameat,?renameat2"
HOLD = 300000
# The hold of a signal run's write: the run is found held and signalled
# within it even on a busy machine, many runs side by side.
SIGNAL_HOLD = 1000000
TRACE_CALL = re.compile(r"^(?:\d+\s+)?(\w+)\(")


def finish(p, timeout=10):
    """The standard output and error of process `p`, or None when it was
    still running after `timeout` seconds (then its group is killed)."""
    try:
        return p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        return None


def without_path_notes(err):
    """Standard error without strace's notes on where a -P path leads."""
    return re.sub(rb"^strace: Requested path .*\n", b"", err, flags=re.M)


def wait_for_hold(p, trace, call, seen, skip=0):
    """Waits until the traced run `p` is held at the entry of a call whose
    name begins with `call`, in a line of its trace after the first `seen`,
    past the first `skip` such calls. Returns the number of lines up to that
    one, or None when the run ended or got past it first."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        ended = p.poll() is not None
        try:
            with open(trace, encoding="latin-1") as f:
                lines = f.read().split("\n")
        except FileNotFoundError:
            lines = []
        skipped = 0
        for i in range(seen, len(lines)):
            m = TRACE_CALL.match(lines[i])
            if m and m.group(1).startswith(call):
                if skipped < skip:
                    skipped += 1
                    continue
                return None if TRACE_LINE.match(lines[i]) else i + 1
        if ended:
            return None
        time.sleep(0.002)
    return None


@dataclasses.dataclass
class HeldSwap:
    """The run held by strace at each linkat and rename while share/x is
    swapped with share/y at the calls of `swap_at`, in that order."""
    name: str
    swap_at: tuple
    needs: str = "other-user-strace"

    def run(self, ziri, top):
        for item in RACE_SETUP:
            item.make(top)
        trace = os.path.join(top, "trace")
        p = subprocess.Popen(
            ["strace", "-f", "-qq", "-o", trace, "-e", f"trace={HELD_CALLS}",
             "-e", f"inject={HELD_CALLS}:delay_enter={HOLD}", ziri]
            + RACE_ARGS, cwd=os.path.join(top, "work"),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=ENV, start_new_session=True)
        diffs = []
        seen = 0
        for call in self.swap_at:
            seen = wait_for_hold(p, trace, call, seen)
            if seen is None:
                diffs.append(f"the run was never held at {call}, so the "
                             f"swap there was not tried")
                break
            swap_race_names(top)
        if (ended := finish(p)) is None:
            return diffs + ["still running after 10 s"]
        why = race_ending(p.returncode, ended[1])
        return diffs + ([why] if why else []) + race_leftovers(top)


@dataclasses.dataclass
class SwapLoop:
    """Runs one after another while another user swaps share/x and share/y
    in a loop (renameat2 with RENAME_EXCHANGE), bounded in count and
    time."""
    name: str
    runs: int = 2000
    seconds: float = 20
    needs: str = "other-user-exchange"

    def run(self, ziri, top):
        for item in RACE_SETUP:
            item.make(top)
        x, y = (os.path.join(top, "share", name) for name in "xy")
        victim = os.path.join(top, "victim")
        exchange = exchanger()

        def swap_for_ever():
            while True:
                exchange(x, y)
        swapper = start_as_user(OTHER, swap_for_ever)
        endings = {}
        wrong = {}
        landed = []  # The runs that put something into root's directory.
        runs = 0
        try:
            deadline = time.monotonic() + self.seconds
            there = set(os.listdir(victim))
            while runs < self.runs and time.monotonic() < deadline:
                runs += 1
                r = subprocess.run([ziri] + RACE_ARGS,
                                   cwd=os.path.join(top, "work"),
                                   stdin=subprocess.DEVNULL,
                                   capture_output=True, env=ENV, timeout=10)
                endings[r.returncode] = endings.get(r.returncode, 0) + 1
                if why := race_ending(r.returncode, r.stderr):
                    wrong[why] = wrong.get(why, 0) + 1
                if (now := set(os.listdir(victim))) - there:
                    landed.append(runs)
                there = now
        finally:
            os.kill(swapper, signal.SIGKILL)
            os.waitpid(swapper, 0)
        diffs = [f"{count} of {runs} runs: {why}"
                 for why, count in wrong.items()]
        if landed:
            diffs.append(f"{len(landed)} of {runs} runs put a file into "
                         f"root's directory, the first run {landed[0]}")
        if not endings.get(0) or not endings.get(75):
            diffs.append(f"of {runs} runs, {endings.get(0, 0)} ended 0 and "
                         f"{endings.get(75, 0)} 75: the swap was not met "
                         f"both ways")
        return diffs + race_leftovers(top)


# The usual layout: the run is in work/, where the hand-off file is; the
# batch goes to out/ beside it.
HAND_OFF = [Dir("work"), File("work/dobbs.bat", HANDOFF), Dir("out")]
WITH_OLD = HAND_OFF + [File("out/ZIRI.BAT", OLD)]
NEW_BATCH = [Holds("out/ZIRI.BAT", BATCH), Lists("out", ["ZIRI.BAT"])]
OLD_KEPT = [Holds("out/ZIRI.BAT", OLD), Lists("out", ["ZIRI.BAT"])]
IM = ["../out", "IM", "3"]
# A batch that is written in place, as it has a second name.
SECOND_LINK = WITH_OLD + [Dir("keep"),
                          HardLink("keep/COPY.BAT", "out/ZIRI.BAT")]
EMPTIED = [Holds("out/ZIRI.BAT", b"", same_inode=True),
           Holds("keep/COPY.BAT", b"", same_inode=True),
           Lists("out", ["ZIRI.BAT"])]
DENIED_AT_OPEN = b"\nError 75 at pgm-ctr: 602\n"

# Symbolic links around a file elsewhere; share/ is sticky and writable by
# everyone, as a shared temporary directory is.
VICTIM_DIR = [Dir("victim"), File("victim/some.conf", VICTIM)]
SHARE = HAND_OFF + VICTIM_DIR + [Dir("share", 0o1777)]
VICTIM_KEPT = [Holds("victim/some.conf", VICTIM),
               Lists("victim", ["some.conf"])]
VICTIM_REPLACED = [Holds("victim/some.conf", BATCH, mode=0o644),
                   Lists("victim", ["some.conf"])]
SHARE_IM = ["../share", "IM", "3"]
OTHERS_LINK = Symlink("share/ZIRI.BAT", "victim/some.conf", by=OTHER)
FOLLOWED = VICTIM_REPLACED + [LinksTo("share/ZIRI.BAT", "victim/some.conf"),
                              Lists("share", ["ZIRI.BAT"])]
# Directories where another user may put links: a sticky one of theirs, and
# root's that is writable by everyone but not sticky.
SHARES_OF_OTHERS = [
    ("the sticky directory owner's", "", Dir("share", 0o1777, uid=OTHER)),
    ("another user's", " in a directory that is not sticky",
     Dir("share", 0o777))]
OTHERS_FILE = [Dir("mine", uid=OTHER),
               File("mine/some.conf", VICTIM, uid=OTHER)]
OTHERS_LINK_TO_OWN = Symlink("share/ZIRI.BAT", "mine/some.conf", by=OTHER)
FOLLOWED_TO_OWN = [Holds("mine/some.conf", BATCH, 0o644, OTHER),
                   Lists("mine", ["some.conf"]),
                   LinksTo("share/ZIRI.BAT", "mine/some.conf"),
                   Lists("share", ["ZIRI.BAT"]), NoHidden()]

# An output directory of 250 bytes, so that OUTDIR + "\ZIRI.BAT" is longer
# than 255 bytes; a file of the name that a cut to 255 bytes would give sits
# where the cut lands.
LONG_PARTS = ["D" * 49, "E" * 49, "F" * 49, "G" * 49, "H" * 50]
LONG_OUTDIR = "/".join(LONG_PARTS)
assert len(LONG_OUTDIR) == 250
CUT_DIR, CUT_NAME = (LONG_OUTDIR + "\\ZIRI.BAT")[:255].rsplit("\\", 1)
CUT_FILE = f"work/{CUT_DIR}/{CUT_NAME.lower()}"
LONG_SETUP = [Dir("work"), File("work/dobbs.bat", HANDOFF)] + [
    Dir("work/" + "/".join(LONG_PARTS[:i])) for i in range(1, 6)] + [
    File(CUT_FILE, FOREIGN)]


def other_names_warning(name, names=2):
    """The warning after a batch with other names was replaced."""
    return (f"ziri: warning: {name} had {names} names; the others keep the "
            f"old batch (use a symbolic link instead)\n").encode()


def second_names_of_roots(where, share):
    """Rows: root's FIFO, device, link or file has a second name ZIRI.BAT in
    directory `share`, described by `where`, as another user could have
    given it while hard links were not protected (planted by root, which
    leaves the same on disk)."""
    reader = FifoWithReader("victim/fifo")
    refused = [("root's FIFO 0600 with a reader", "victim/fifo", [reader],
                [reader]),
               ("a device node 0600 of root's", "victim/null",
                [Device("victim/null")], []),
               ("root's link to root's file", "victim/link",
                [File("victim/some.conf", VICTIM),
                 Symlink("victim/link", "victim/some.conf")],
                [Holds("victim/some.conf", VICTIM),
                 LinksTo("victim/link", "victim/some.conf")])]
    base = HAND_OFF + [Dir("victim"), share]
    rows = [Row(f"another user's second name for {what} as the batch in "
                f"{where}", base + setup + [
                    HardLink("share/ZIRI.BAT", existing)],
                SHARE_IM, 75, DENIED_AT_OPEN, after + [NoHidden()],
                needs="other-user-hardlinks")
            for what, existing, setup, after in refused]
    rows.append(Row(
        f"another user's second name for root's file 0600 as the batch in "
        f"{where}", base + [File("victim/notes", VICTIM, 0o600),
                            HardLink("share/ZIRI.BAT", "victim/notes")],
        SHARE_IM, 0, other_names_warning("ZIRI.BAT"),
        [Holds("share/ZIRI.BAT", BATCH, 0o644, 0),
         Holds("victim/notes", VICTIM, 0o600, 0),
         Lists("share", ["ZIRI.BAT"]), NoHidden()],
        needs="other-user-hardlinks"))
    return rows


@dataclasses.dataclass
class Held:
    """The run held by strace at the entry of its first `call` (the first
    one that names `path`, where given) while `act(top, pid)` changes
    something beneath it, a file put in another's place or a signal sent;
    then it must end with `status` and `stderr`, and `after` must hold."""
    name: str
    setup: list
    args: list
    call: str
    act: object
    status: int
    stderr: bytes
    after: list
    path: str = None
    inject: object = None  # More calls to fail, as Row.inject has them.
    needs: str = "strace"
    cwd: str = "work"

    def run(self, ziri, top):
        try:
            return self.run_set_up(ziri, top, make_setup(self.setup, top))
        finally:
            undo_setup(self.setup)

    def run_set_up(self, ziri, top, inodes):
        trace = os.path.join(top, "trace")
        when = 1 if self.path else 1 + calls_before_handlers(ziri, self.call)
        traced = [self.call]
        strace = ["strace", "-f", "-qq", "-o", trace, "-e",
                  f"inject={self.call}:delay_enter={HOLD}:when={when}"]
        if self.inject:
            strace += inject_args(ziri, self, top)
            traced += injected_calls(self)
        strace += ["-e", f"trace={','.join(traced)}"]
        if self.path:
            strace += ["-P", self.path]
        p = subprocess.Popen(strace + [ziri] + self.args,
                             cwd=os.path.join(top, self.cwd),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=ENV,
                             start_new_session=True)
        diffs = []
        if wait_for_hold(p, trace, self.call, 0) is None:
            diffs.append(f"the run was never held at {self.call}, so "
                         f"nothing was changed beneath it")
        else:
            self.act(top, traced_pid(p))
        if (ended := finish(p)) is None:
            return diffs + ["still running after 10 s"]
        out, err = ended[0], without_path_notes(ended[1])
        status = as_shell_shows(p.returncode)
        report, line = split_report(err)
        if status != self.status or report != self.stderr:
            diffs.append(f"{describe(p.returncode)}, standard error {err!r}; "
                         f"expected status {self.status}, {self.stderr!r}")
        elif report != err and isinstance(why := cause_parts(report, line),
                                          str):
            diffs.append(why)
        if out:
            diffs.append(f"standard output {out[:80]!r}")
        return diffs + [d for check in self.after
                        for d in check.check(top, inodes)]


def put_in_place(source, target):
    """An act: another file, `source`, renamed over `target`."""
    def act(top, pid):
        os.rename(os.path.join(top, source), os.path.join(top, target))
    return act


def send(sig):
    """An act: signal `sig` sent to the run."""
    def act(top, pid):
        os.kill(pid, sig)
    return act


@dataclasses.dataclass
class SideBySide:
    """The rows that `rows()` gives, run side by side (each in a directory
    of its own), as most of their time is spent held up by strace."""
    name: str
    rows: object
    needs: str = "strace"

    def run(self, ziri, top):
        # A signal that dumps core leaves no core file behind.
        resource.setrlimit(resource.RLIMIT_CORE,
                           (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))
        rows = self.rows()  # Before any thread: it may fork.

        def run_one(numbered):
            n, row = numbered
            sub = os.path.join(top, str(n))
            os.mkdir(sub)
            os.chmod(sub, 0o755)
            return [f"{row.name}: {d}" for d in row.run(ziri, sub)]
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            return [d for diffs in pool.map(run_one, enumerate(rows))
                    for d in diffs]


_ending_signals = []


def ending_signals():
    """Every signal from 1 to SIGRTMAX whose default action ends a process,
    as this system has it: each is sent to a child of its own that has it
    at its default action."""
    if _ending_signals:
        return _ending_signals
    for sig in range(1, signal.SIGRTMAX + 1):
        pid = os.fork()
        if pid == 0:
            try:
                signal.signal(sig, signal.SIG_DFL)
            except (OSError, ValueError):
                pass  # SIGKILL, SIGSTOP and the C library's two.
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            signal.pthread_sigmask(signal.SIG_SETMASK, [])
            os.kill(os.getpid(), sig)
            os._exit(0)
        _, status = os.waitpid(pid, os.WUNTRACED)
        if os.WIFSTOPPED(status):
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        elif os.WIFSIGNALED(status):
            _ending_signals.append(sig)
    return _ending_signals


def signal_name(sig):
    if signal.SIGRTMIN < sig < signal.SIGRTMAX:
        return f"SIGRTMIN+{sig - signal.SIGRTMIN}"
    try:
        return signal.Signals(sig).name
    except ValueError:
        return f"signal {sig}"


# The two signals that the C library keeps for itself: no handler can take
# them, so they are held off while a named hidden file exists.
LIBRARY_SIGNALS = (32, 33)
# Signals that a run takes in its stride while it writes: Ctrl+C is
# ignored then, SIGPIPE and SIGXFSZ always are.
SIGNALS_TAKEN = (signal.SIGINT, signal.SIGPIPE, signal.SIGXFSZ)
UNNAMED, NAMED, IN_PLACE = "the unnamed file", "the named hidden file", (
    "the batch in place")
WRITTEN_IN_PLACE = [Holds("out/ZIRI.BAT", BATCH, same_inode=True),
                    Holds("keep/COPY.BAT", BATCH, same_inode=True),
                    Lists("out", ["ZIRI.BAT"])]
# The ways a batch is written: the setup, the failure that forces the way
# (the unnamed file refused), and what a new and an old batch look like.
SIGNAL_WAYS = {
    UNNAMED: (WITH_OLD, None, NEW_BATCH, OLD_KEPT),
    NAMED: (WITH_OLD, ("openat", "EOPNOTSUPP", CallHolding("O_TMPFILE")),
            NEW_BATCH, OLD_KEPT),
    IN_PLACE: (SECOND_LINK, None, WRITTEN_IN_PLACE, None),
}


def signal_rows(way):
    """Each ending signal sent while the batch is written `way`: the run
    ends by it (128 + N) with the old batch, or the new one where signals
    are held off, and no hidden file; SIGINT, SIGPIPE and SIGXFSZ change
    nothing. SIGKILL only for the unnamed file, which it leaves nothing
    of: it leaves a named file behind and cuts an in-place write short."""
    setup, inject, new, old = SIGNAL_WAYS[way]
    rows = []
    for sig in ending_signals():
        if sig == signal.SIGKILL and way != UNNAMED:
            continue
        held_off = way == IN_PLACE or (way == NAMED and sig in LIBRARY_SIGNALS)
        status, after = ((0, new) if sig in SIGNALS_TAKEN
                         else (128 + sig, new if held_off else old))
        # A run killed says nothing; strace may (of the killed wait).
        stderr = None if sig == signal.SIGKILL else b""
        rows.append(Row(f"{signal_name(sig)} while {way} is written", setup,
                        IM, status, stderr, after + [NoHidden()],
                        needs="strace", inject=inject, signal_at_write=sig))
    return rows


def shared_libraries(program):
    """The files that the dynamic loader maps for `program` (none for a
    static one), the loader itself included."""
    r = subprocess.run(["ldd", program], capture_output=True, text=True)
    if r.returncode != 0:
        return []
    return sorted(set(re.findall(r"(?:=> |^\s*)(/\S+)", r.stdout, re.M)))


@dataclasses.dataclass
class RootAsOutdir:
    """`ziri \\ IM 3`, run twice in a mount namespace whose root is a fresh
    directory holding the hand-off file, the binary (and, for a dynamically
    linked one, its libraries and /proc) mounted in: the first run makes
    /ZIRI.BAT, the second replaces it."""
    name: str
    needs: str = "root-mountns"

    def run(self, ziri, top):
        new_root = os.path.join(top, "root")
        os.mkdir(new_root)
        with open(os.path.join(new_root, "dobbs.bat"), "wb") as f:
            f.write(HANDOFF)
        libraries = shared_libraries(ziri)
        script = ["set -e"]
        for source, inside in [(ziri, "/ziri")] + [(lib, lib)
                                                   for lib in libraries]:
            target = new_root + inside
            os.makedirs(os.path.dirname(target), exist_ok=True)
            open(target, "wb").close()
            script.append(f"mount --bind {shlex.quote(source)} "
                          f"{shlex.quote(target)}")
        if libraries:
            # A sanitizer reads its maps there.
            os.mkdir(os.path.join(new_root, "proc"))
            script.append(f"mount -t proc proc "
                          f"{shlex.quote(new_root + '/proc')}")
        script.append(f"exec chroot {shlex.quote(new_root)} /ziri "
                      f"{shlex.quote(chr(92))} IM 3")
        entries = os.listdir(new_root) + ["ZIRI.BAT"]
        diffs = []
        for n in (1, 2):
            r = subprocess.run(["unshare", "--mount", "--propagation",
                                "private", "sh", "-c", "\n".join(script)],
                               stdin=subprocess.DEVNULL, capture_output=True,
                               env=ENV, timeout=20)
            if r.returncode != 0 or r.stderr or r.stdout:
                diffs.append(f"run {n}: {describe(r.returncode)}, standard "
                             f"error {r.stderr!r}")
            diffs += [f"run {n}: {d}" for check in [
                Holds("root/ZIRI.BAT", BATCH, 0o644, 0), Lists("root", entries),
                NoHidden()] for d in check.check(top, {})]
        return diffs


# All 26 letters, lower-case, for names in directories that cannot be listed.
LETTERS = "abcdefghijklmnopqrstuvwxyz"
FULL_FIFO = FullFifo("out/ZIRI.BAT")

def cause_line(step, name, cause):
    """The line after a report: the step, the name, the cause; an errno
    stands for the system's message, as this language's strerror gives."""
    if isinstance(cause, int):
        cause = os.strerror(cause)
    named = f" ({name})" if name else ""
    return f"ziri: {step}{named}: {cause}\n".encode()


BATCH_OPEN = "opening the launch batch for writing"
# What the line after the report says, one row per cause.
CAUSE_ROWS = [
    Row("the cause: no hand-off file", [Dir("work"), Dir("out")], IM, 53,
        b"\nError 53 at pgm-ctr: 202\n",
        cause=cause_line("IM: opening the hand-off file", "DOBBS.BAT",
                         errno.ENOENT)),
    Row("the cause: an empty hand-off file",
        [Dir("work"), File("work/dobbs.bat", b""), Dir("out")], IM, 62,
        b"\nError 62 at pgm-ctr: 203\n",
        cause=cause_line("IM: reading the hand-off line", "dobbs.bat",
                         "empty")),
    Row("the cause: a directory the user may not write",
        HAND_OFF, IM, 75, DENIED_AT_OPEN, needs="other-user", user=OTHER,
        cause=cause_line(BATCH_OPEN, "../out/ZIRI.BAT", errno.EACCES)),
    Row("the cause: the batch is a directory",
        HAND_OFF + [Dir("out/ZIRI.BAT")], IM, 75, DENIED_AT_OPEN,
        cause=cause_line(BATCH_OPEN, "../out/ZIRI.BAT", "is a directory")),
    Row("the cause: the file is full", WITH_OLD, IM, 61,
        b"\nError 61 at pgm-ctr: 611\n", file_size_limit=0,
        cause=cause_line("writing line 1 (@ECHO OFF)", "../out/ZIRI.BAT",
                         errno.EFBIG)),
    Row("the cause: a name over 255 bytes", LONG_SETUP,
        [LONG_OUTDIR, "IM", "3"], 64, b"\nError 64 at pgm-ctr: 602\n",
        cause=cause_line(BATCH_OPEN, (LONG_OUTDIR + "\\ZIRI.BAT")[:200],
                         "name longer than 255 bytes")),
    Row("the cause: a drive letter", HAND_OFF, ["C:\\BBS", "IM", "3"], 68,
        b"\nError 68 at pgm-ctr: 602\n",
        cause=cause_line(BATCH_OPEN, "C:\\BBS\\ZIRI.BAT", "a drive letter")),
    Row("the cause: another user's link in a sticky directory",
        SHARE + [OTHERS_LINK], SHARE_IM, 75, DENIED_AT_OPEN,
        needs="other-user",
        cause=cause_line(BATCH_OPEN, "../share\\ZIRI.BAT",
                         "another user's link")),
    Row("the cause: behind another user's link, root's read-only file",
        HAND_OFF + [Dir("victim"), File("victim/some.conf", VICTIM, 0o444),
                    Dir("share", 0o777), OTHERS_LINK],
        SHARE_IM, 75, DENIED_AT_OPEN, needs="other-user",
        cause=cause_line(BATCH_OPEN, "../share\\ZIRI.BAT",
                         "another user's link")),
    Row("the cause: a name with a newline and an escape", HAND_OFF,
        ["a\nb\x1b[2J", "IM", "3"], 76, b"\nError 76 at pgm-ctr: 602\n",
        cause=cause_line(BATCH_OPEN, "a\\nb\\x1b[2J\\ZIRI.BAT",
                         errno.ENOENT)),
]

ROWS = CAUSE_ROWS + [
    # Links for the batch in a shared directory: only the user's own or the
    # directory owner's are followed, at every hop.
    Row("another user's link in a sticky directory",
        SHARE + [OTHERS_LINK],
        SHARE_IM, 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/ZIRI.BAT", "victim/some.conf"),
                       Lists("share", ["ZIRI.BAT"])],
        needs="other-user"),
    Row("our link to another user's link in a sticky directory",
        SHARE + [Symlink("share/HOP", "victim/some.conf", by=OTHER),
                 Symlink("share/ZIRI.BAT", "share/HOP")],
        SHARE_IM, 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/ZIRI.BAT", "share/HOP"),
                       LinksTo("share/HOP", "victim/some.conf"),
                       Lists("share", ["HOP", "ZIRI.BAT"])],
        needs="other-user"),
    Row("our own link in a sticky directory is followed",
        SHARE + [Symlink("share/ZIRI.BAT", "victim/some.conf")],
        SHARE_IM, 0, b"", FOLLOWED, needs="other-user"),
    # Another user's link, wherever it is, is followed only to what that
    # user owns.
    *[Row(f"{whose} link to that user's own file{where} is followed",
          HAND_OFF + OTHERS_FILE + [share, OTHERS_LINK_TO_OWN],
          SHARE_IM, 0, b"", FOLLOWED_TO_OWN, needs="other-user")
      for whose, where, share in SHARES_OF_OTHERS],
    *[Row(f"{whose} link to root's file{where}",
          HAND_OFF + VICTIM_DIR + [share, OTHERS_LINK],
          SHARE_IM, 75, DENIED_AT_OPEN,
          VICTIM_KEPT + [LinksTo("share/ZIRI.BAT", "victim/some.conf"),
                         Lists("share", ["ZIRI.BAT"]), NoHidden()],
          needs="other-user")
      for whose, where, share in SHARES_OF_OTHERS],

    # Writes into a pipe whose reader has gone are failed writes.
    Row("the error report into a pipe without a reader",
        HAND_OFF, ["nowhere", "IM", "3"], 76, None,
        [Lists("work", ["dobbs.bat"]), Lists("out", [])], stderr_to="gone"),
    Row("a file size limit of 0, the report into a pipe without a reader",
        WITH_OLD, IM, 61, None, OLD_KEPT, file_size_limit=0,
        stderr_to="gone"),
    Row("a file size limit of 0",
        WITH_OLD, IM, 61, b"\nError 61 at pgm-ctr: 611\n", OLD_KEPT,
        file_size_limit=0),
    Row("--help into a full device", [], ["--help"], 1, None, stdout="full",
        cwd="."),
    Row("--version into a full device", [], ["--version"], 1, None,
        stdout="full", cwd="."),
    Row("--help into a pipe without a reader", [], ["--help"], 1, None,
        stdout="gone", cwd="."),
    Row("--version into a pipe without a reader", [], ["--version"], 1, None,
        stdout="gone", cwd="."),
    Row("the batch to CONS: into a pipe without a reader",
        HAND_OFF, ["CONS:", "IM", "3"], Reported(611),
        after=[Lists("work", ["dobbs.bat"])], stdout="gone"),

    # An error stop puts the batch right before it reports: a report that
    # stalls holds neither half a batch nor a hidden file, and SIGTERM ends
    # the run. The batch goes out in one gathering write; a file size limit
    # of 30 bytes lets it take lines 1 and 2, then the file is full at line
    # 3's text.
    Row("a failed write in place, the report into a full pipe",
        SECOND_LINK, IM, 143, None, EMPTIED, file_size_limit=30,
        stderr_to="stalled", while_stalled=EMPTIED, timeout=5),
    *[Row(f"a file size limit of {limit} bytes", WITH_OLD, IM, 61,
          f"\nError 61 at pgm-ctr: {location}\n".encode(), OLD_KEPT,
          file_size_limit=limit)
      for limit, location in ((30, 631), (73, 632), (len(BATCH) - 1, 662))],
    Row("a failed rename, the report into a full pipe",
        WITH_OLD, IM, 143, None, OLD_KEPT, needs="strace",
        stderr_to="stalled", while_stalled=OLD_KEPT,
        inject=("renameat", "EIO"), timeout=5),

    # Batches that must be written in place to keep their identity.
    Row("another user's batch 0666 in a directory that user cannot write",
        HAND_OFF + [File("out/ZIRI.BAT", OLD, 0o666, uid=OTHER)], IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, 0o666, OTHER, same_inode=True),
         Lists("out", ["ZIRI.BAT"])],
        needs="other-user", user=OTHER),
    # Anyone may have moved root's file onto the name in a directory 0777:
    # it lends nothing, and the user's own batch takes its place.
    Row("root's batch 0666 in a directory 0777, run by another user",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), Dir("out", 0o777),
         File("out/ZIRI.BAT", OLD, 0o666, uid=0)], IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, 0o644, OTHER, new_inode=True),
         Lists("out", ["ZIRI.BAT"]), NoHidden()],
        needs="other-user", user=OTHER),
    Row("a batch with a second hard link",
        WITH_OLD + [Dir("keep"), HardLink("keep/COPY.BAT", "out/ZIRI.BAT")],
        IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, same_inode=True),
         Holds("keep/COPY.BAT", BATCH, same_inode=True),
         Lists("out", ["ZIRI.BAT"]), Lists("keep", ["COPY.BAT"])]),
    # The C library's own two signals are held off too.
    *[Row(f"signal {sig} while the batch is written in place", SECOND_LINK,
          IM, 128 + sig, b"",
          [Holds("out/ZIRI.BAT", BATCH, same_inode=True),
           Holds("keep/COPY.BAT", BATCH, same_inode=True)],
          needs="strace", inject=("writev", f"signal={sig}", 1))
      for sig in (32, 33)],

    # A new batch never starts read-only.
    Row("umask 277, run twice", HAND_OFF, IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, 0o600), Lists("out", ["ZIRI.BAT"])],
        umask=0o277, runs=2),

    # close returning EINTR has closed the descriptor.
    Row("every close returns EINTR", WITH_OLD, IM, 0, b"", NEW_BATCH,
        needs="strace", inject=("close", "EINTR")),

    # A FIFO as the hand-off file.
    Row("a FIFO without a writer as the hand-off file",
        [Dir("work"), Fifo("work/dobbs.bat"), Dir("out"),
         File("out/ZIRI.BAT", OLD)], IM, 62,
        b"\nError 62 at pgm-ctr: 203\n", OLD_KEPT, timeout=5),
    Row("Ctrl+C while reading a FIFO whose writer never writes",
        [Dir("work"), Fifo("work/dobbs.bat"), Dir("out"),
         File("out/ZIRI.BAT", OLD)], IM, 130, b"", OLD_KEPT, timeout=5,
        interrupt_fifo="work/dobbs.bat"),
    Row("a FIFO whose writer sends a line ending in a lone CR, then waits",
        [Dir("work"), Fifo("work/dobbs.bat"), Dir("out")], IM, 0, b"",
        NEW_BATCH, timeout=2,
        feed_fifo=("work/dobbs.bat", HANDOFF.removesuffix(b"\n"))),

    # A hand-off file under a lease (a file server's oplock) is waited for.
    Row("a hand-off file under another process's write lease",
        HAND_OFF + [Leased("work/dobbs.bat")], IM, 0, b"", NEW_BATCH,
        needs="lease"),

    # Closed standard descriptors.
    Row("descriptors 0, 1 and 2 closed", WITH_OLD, IM, 0, None, NEW_BATCH,
        needs="strace", closed_standard=True),
    Row("the batch to CONS: with standard output closed",
        HAND_OFF, ["CONS:", "IM", "3"], Reported(611),
        after=[Lists("work", ["dobbs.bat"])], stdout="closed"),
    Row("--help with standard output closed", [], ["--help"], 1, None,
        stdout="closed", cwd="."),

    # A current directory that can be searched but not listed.
    Row("hand-off file dobbs.bat in a directory 0711 of root's",
        [Dir("work", 0o711), File("work/dobbs.bat", HANDOFF),
         Dir("out", uid=OTHER)], IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, uid=OTHER), Lists("out", ["ZIRI.BAT"])],
        needs="other-user", user=OTHER),
    Row("hand-off file DOBBS.BAT in a directory 0711 of root's",
        [Dir("work", 0o711), File("work/DOBBS.BAT", HANDOFF),
         Dir("out", uid=OTHER)], IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, uid=OTHER), Lists("out", ["ZIRI.BAT"])],
        needs="other-user", user=OTHER),

    # Names longer than 255 bytes.
    Row("a batch name of 259 bytes", LONG_SETUP, [LONG_OUTDIR, "IM", "3"], 64,
        b"\nError 64 at pgm-ctr: 602\n",
        [Holds(CUT_FILE, FOREIGN),
         Lists("work/" + CUT_DIR, [CUT_NAME.lower()])]),
    Row("NULL: and 300 bytes as OUTDIR", HAND_OFF, ["NULL:" + "X" * 300, "IM",
                                                    "3"], 0, b"",
        [Lists("work", ["dobbs.bat"]), Lists("out", [])]),

    # File systems that keep no Unix modes: copying the old mode is refused.
    *[Row(f"copying the old batch's mode fails with {name}", WITH_OLD, IM, 0,
          b"", NEW_BATCH, needs="strace",
          inject=("fchmod", name), runs=2)
      for name in ("ENOSYS", "EPERM", "EOPNOTSUPP")],

    # Hand-off files written on Linux: LF ends a line.
    Row("FDNC hand-off line ending in LF",
        [Dir("work"), File("work/dobbs.bat", b"BBS 9600 1 5\n"), Dir("out")],
        ["../out", "FDNC", "3"], 0, b"",
        [Holds("out/ZIRI.BAT", batch(b"WILDCAT /B 9600 5")),
         Lists("out", ["ZIRI.BAT"])]),
    Row("IM hand-off line ending in /None and LF",
        [Dir("work"), File("work/dobbs.bat", b"x 9600 y 7 /None\n"),
         Dir("out")], IM, 0, b"",
        [Holds("out/ZIRI.BAT", batch(b"WILDCAT /B 9600 7")),
         Lists("out", ["ZIRI.BAT"])]),

    # Another user's link at each step of a walk: it leads only to what its
    # owner owns, or the run stops at the open, nothing read or written.
    *[Row(f"another user's link as the batch in that user's directory, "
          f"{to}", HAND_OFF + VICTIM_DIR + extra + [
              Dir("share", 0o1777), Dir("share/bbs", uid=OTHER),
              Symlink("share/bbs/ZIRI.BAT", target, by=OTHER,
                      relative=relative)],
          ["../share/bbs", "IM", "3"], 75, DENIED_AT_OPEN,
          kept + [Lists("share/bbs", ["ZIRI.BAT"]), NoHidden()],
          needs="other-user")
      for to, target, relative, extra, kept in [
          ("to root's file (replaced)", "victim/some.conf", False, [],
           VICTIM_KEPT),
          ("to root's file with a second name (written in place)",
           "victim/some.conf", False,
           [HardLink("victim/keep.conf", "victim/some.conf")],
           [Holds("victim/some.conf", VICTIM),
            Holds("victim/keep.conf", VICTIM),
            Lists("victim", ["keep.conf", "some.conf"])]),
          ("dangling, into root's directory", "victim/NEW.BAT", False, [],
           VICTIM_KEPT),
          ("relative, through .. to root's file", "victim/some.conf", True,
           [], VICTIM_KEPT)]],
    Row("another user's link as a directory of OUTDIR, to root's directory",
        HAND_OFF + VICTIM_DIR + [Dir("bbs", uid=OTHER),
                                 Symlink("bbs/out", "victim", by=OTHER)],
        ["../bbs/out", "IM", "3"], 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("bbs/out", "victim"), NoHidden()],
        needs="other-user"),
    Row("another user's link as the hand-off file, to root's notes 0600",
        [Dir("home", uid=OTHER), Dir("out"), Dir("victim"),
         File("victim/notes", NOTES, 0o600),
         Symlink("home/dobbs.bat", "victim/notes", by=OTHER)],
        ["../out", "FDNC", "4"], 75, b"\nError 75 at pgm-ctr: 302\n",
        [Lists("out", []), LinksTo("home/dobbs.bat", "victim/notes"),
         NoHidden()], needs="other-user", cwd="home"),
    # A second name in a directory others may write lends the new batch
    # nothing, whoever made it; the user is told that it keeps the old one.
    Row("another user's second name for root's 0660 file of that user's "
        "group as the batch in a sticky directory",
        HAND_OFF + [Dir("victim"),
                    File("victim/group.conf", VICTIM, 0o660, 0, OTHER),
                    Dir("share", 0o1777),
                    HardLink("share/ZIRI.BAT", "victim/group.conf",
                             by=OTHER)],
        SHARE_IM, 0, other_names_warning("ZIRI.BAT"),
        [Holds("share/ZIRI.BAT", BATCH, 0o644, 0, gid=0),
         Holds("victim/group.conf", VICTIM, 0o660, 0, gid=OTHER),
         Lists("share", ["ZIRI.BAT"]), NoHidden()], needs="other-user"),

    # What a sysop's own tree holds keeps working.
    Row("root's batch in the sysop's bbs directory",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), Dir("bbs", uid=OTHER),
         File("bbs/ZIRI.BAT", OLD)], ["../bbs", "IM", "3"], 0, b"",
        [Holds("bbs/ZIRI.BAT", BATCH, 0o644, 0), Lists("bbs", ["ZIRI.BAT"]),
         NoHidden()], needs="other-user"),
    Row("a mailer's dobbs.bat of root's, 0644, in the sysop's bbs directory",
        [Dir("bbs", uid=OTHER), File("bbs/dobbs.bat", HANDOFF)],
        [".", "IM", "3"], 0, b"",
        [Holds("bbs/ZIRI.BAT", BATCH), Lists("bbs", ["ZIRI.BAT", "dobbs.bat"]),
         NoHidden()], needs="other-user", cwd="bbs"),
    Row("cd fd; ziri ..\\bbs IM 3, fd and bbs a user's directories",
        [Dir("fd", uid=OTHER), File("fd/dobbs.bat", HANDOFF, uid=OTHER),
         Dir("bbs", uid=OTHER)], ["..\\bbs", "IM", "3"], 0, b"",
        [Holds("bbs/ZIRI.BAT", BATCH), Lists("bbs", ["ZIRI.BAT"]),
         NoHidden()], needs="other-user", cwd="fd"),
    Row("the sysop's link bbs/ZIRI.BAT to dos/c/ZIRI.BAT, made by the first "
        "run, replaced by the second",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), Dir("bbs", uid=OTHER),
         Dir("dos", uid=OTHER), Dir("dos/c", uid=OTHER),
         Symlink("bbs/ZIRI.BAT", "dos/c/ZIRI.BAT", by=OTHER)],
        ["../bbs", "IM", "3"], 0, b"",
        [Holds("dos/c/ZIRI.BAT", BATCH), Lists("dos/c", ["ZIRI.BAT"]),
         LinksTo("bbs/ZIRI.BAT", "dos/c/ZIRI.BAT"), NoHidden()],
        needs="other-user", runs=2),
    Row("a user's own links as the hand-off file and the batch in that "
        "user's directory",
        [Dir("fd", uid=OTHER), File("fd/DATA.TXT", HANDOFF, uid=OTHER),
         File("fd/LAUNCH.BAT", OLD, uid=OTHER),
         Symlink("fd/dobbs.bat", "fd/DATA.TXT", by=OTHER),
         Symlink("fd/ZIRI.BAT", "fd/LAUNCH.BAT", by=OTHER)],
        [".", "IM", "3"], 0, b"",
        [Holds("fd/LAUNCH.BAT", BATCH, 0o644, OTHER),
         LinksTo("fd/dobbs.bat", "fd/DATA.TXT"),
         LinksTo("fd/ZIRI.BAT", "fd/LAUNCH.BAT"),
         Lists("fd", ["DATA.TXT", "LAUNCH.BAT", "ZIRI.BAT", "dobbs.bat"]),
         NoHidden()], needs="other-user", cwd="fd"),
    *[Row(f"root's link in root's directory, to {to}",
          HAND_OFF + setup + [Symlink("out/ZIRI.BAT", target)], IM, 0, b"",
          [Holds(target, BATCH, 0o644, uid), LinksTo("out/ZIRI.BAT", target),
           Lists("out", ["ZIRI.BAT"]), NoHidden()], needs="other-user")
      for to, target, uid, setup in [
          ("another user's batch in that user's directory", "pub/ZIRI.BAT",
           OTHER, [Dir("pub", uid=OTHER),
                   File("pub/ZIRI.BAT", OLD, uid=OTHER)]),
          ("root's file in root's directory", "victim/some.conf", 0,
           VICTIM_DIR)]],
    Row("a directory root made in the sysop's directory",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), Dir("bbs", uid=OTHER),
         Dir("bbs/out")], ["../bbs/out", "IM", "3"], 0, b"",
        [Holds("bbs/out/ZIRI.BAT", BATCH, 0o644, 0),
         Lists("bbs/out", ["ZIRI.BAT"]), NoHidden()], needs="other-user"),

    # In a directory open to others a second name proves nothing, whatever
    # fs.protected_hardlinks says now (a link outlives the setting; root
    # plants them here, which leaves the same on disk): a hand-off file,
    # FIFO, device or link with one is refused, and a file with one is
    # replaced, taking nothing from it.
    Row("another user's second name for root's notes 0600 as dobbs.bat in "
        "root's sticky directory",
        [Dir("share", 0o1777), Dir("out"), Dir("victim"),
         File("victim/notes", NOTES, 0o600),
         HardLink("share/dobbs.bat", "victim/notes")],
        ["../out", "FDNC", "4"], 75, b"\nError 75 at pgm-ctr: 302\n",
        [Lists("out", []), Holds("victim/notes", NOTES, 0o600, 0),
         NoHidden()], needs="other-user-hardlinks", cwd="share"),
    *[row for where, share in [
        ("root's sticky directory 1777", Dir("share", 0o1777)),
        ("root's directory 2775 of that user's group",
         Dir("share", 0o2775, gid=OTHER)),
        ("root's directory 0777", Dir("share", 0o777))]
      for row in second_names_of_roots(where, share)],
    # Even where hard links are protected now, the second name may date
    # from before: the batch is replaced, and the other name keeps the old.
    Row("root's batch 0644 with a second name of root's in root's sticky "
        "directory, protected_hardlinks 1",
        HAND_OFF + [Dir("share", 0o1777), File("share/ZIRI.BAT", OLD),
                    Dir("keep"), HardLink("keep/COPY.BAT", "share/ZIRI.BAT")],
        SHARE_IM, 0, other_names_warning("ZIRI.BAT"),
        [Holds("share/ZIRI.BAT", BATCH, 0o644, 0, new_inode=True),
         Holds("keep/COPY.BAT", OLD, 0o644, 0, same_inode=True),
         Lists("share", ["ZIRI.BAT"]), NoHidden()],
        needs="other-user-hardlinks"),
    Row("another user's second name for root's set-user-ID program as "
        "ZIRI5.BAT in a sticky directory",
        HAND_OFF + [Dir("victim"), File("victim/prog", FOREIGN, 0o4755),
                    Dir("share", 0o1777),
                    HardLink("share/ZIRI5.BAT", "victim/prog")],
        ["../share", "IM", "3", "5"], 0, other_names_warning("ZIRI5.BAT"),
        [Holds("share/ZIRI5.BAT", BATCH, 0o644, 0),
         Holds("victim/prog", FOREIGN, 0o4755, 0),
         Lists("share", ["ZIRI5.BAT"]), NoHidden()],
        needs="other-user-hardlinks"),

    # Whether root may give the new batch the old one's owner is learnt
    # from the calls: where it may not, the old batch is written in place,
    # staying its owner's with the mode they chose; where it may, the mode
    # is set while the new file is still root's.
    *[Row(f"another user's batch 0{mode:o}, {how}",
          HAND_OFF + [File("out/ZIRI.BAT", OLD, mode, uid=OTHER)], IM, 0,
          b"", [Holds("out/ZIRI.BAT", BATCH, mode, OTHER,
                      same_inode=in_place),
                Lists("out", ["ZIRI.BAT"]), NoHidden()],
          needs=needs, **run_as)
      for mode, how, in_place, needs, run_as in [
          (0o6755, "its owner refused", True, "other-user-strace",
           dict(inject=("fchown", "EPERM"))),
          (0o664, "root without CAP_CHOWN", True, "root-caps",
           dict(prefix=("setpriv", "--bounding-set=-chown"))),
          (0o640, "root without CAP_FOWNER", False, "root-caps",
           dict(prefix=("setpriv", "--bounding-set=-fowner"))),
          ]],
    # In a user namespace that does not map it, the owner shows as the
    # overflow id, which is nobody: the batch lends nothing.
    Row("another user's batch 0666, root in a user namespace that does not "
        "map its owner",
        HAND_OFF + [File("out/ZIRI.BAT", OLD, 0o666, uid=OTHER)], IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, 0o644, 0, new_inode=True),
         Lists("out", ["ZIRI.BAT"]), NoHidden()],
        needs="root-userns", prefix=("unshare", "-Ur")),
    # A launch batch is never set-user-ID, set-group-ID or sticky.
    *[Row(f"our own batch {mode:04o} is replaced by one {mode & 0o777:04o}",
          HAND_OFF + [File("out/ZIRI.BAT", OLD, mode)], IM, 0, b"",
          [Holds("out/ZIRI.BAT", BATCH, mode & 0o777),
           Lists("out", ["ZIRI.BAT"]), NoHidden()])
      for mode in (0o4755, 0o2755, 0o1644)],

    # Ctrl+C from just before the hand-off file is opened until its line is
    # read ends the run at once.
    Row("Ctrl+C one second into the wait for another process's write lease "
        "on the hand-off file",
        WITH_OLD + [Leased("work/dobbs.bat", keep=True)], IM, 130, b"",
        OLD_KEPT + [NoHidden()], needs="lease", interrupt_after=1,
        timeout=2.5),
    Row("SIGINT at the open of a FIFO hand-off file, before its read",
        [Dir("work"), Fifo("work/dobbs.bat"), Dir("out"),
         File("out/ZIRI.BAT", OLD)], IM, 130, b"", OLD_KEPT,
        needs="strace", inject=("openat", "signal=SIGINT", 1),
        inject_path="dobbs.bat", feed_fifo=("work/dobbs.bat", b""),
        timeout=3),

    # Hidden names nobody can foretell.
    Row("another user pre-made .ziri-1-0.tmp to -99.tmp, the run being "
        "process 1 of its namespace",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), Dir("out", uid=OTHER)]
        + [File(f"out/{name}", b"", uid=OTHER) for name in PRE_MADE], IM, 0,
        b"", [Holds("out/ZIRI.BAT", BATCH),
              Holds(f"out/{PRE_MADE[-1]}", b"", uid=OTHER),
              Lists("out", ["ZIRI.BAT"] + PRE_MADE)],
        needs="other-user-pidns", prefix=("unshare", "--pid", "--fork")),
    HiddenNames("the hidden names of three runs differ and hold no process "
                "id"),

    # The batch's directory swapped for another user's link to root's
    # directory 0700 while the run writes: nothing lands there.
    HeldSwap("the directory swapped for the link while the run is held at "
             "linkat", ("linkat",)),
    HeldSwap("the directory swapped for the link at linkat and back at the "
             "rename", ("linkat", "rename")),
    SwapLoop("the directory and the link exchanged in a loop during up to "
             "2000 runs in 20 s"),

    # A user's batch, judged by the groups the user is in: fchown tells
    # whether the old group may be set back, so a batch of a group the
    # user is not in is written in place and keeps its group; one of the
    # user's own primary or any supplementary group is replaced.
    *[Row(f"a user's batch 0664 of {whose}, run by the user{how}",
          [Dir("work"), File("work/dobbs.bat", HANDOFF), Dir("out", uid=OTHER),
           File("out/ZIRI.BAT", OLD, 0o664, uid=OTHER, gid=gid)], IM, 0, b"",
          [Holds("out/ZIRI.BAT", BATCH, 0o664, OTHER, gid=gid,
                 same_inode=not replaced, new_inode=replaced),
           Lists("out", ["ZIRI.BAT"]), NoHidden()],
          needs="other-user", user=OTHER, groups=groups)
      for whose, how, gid, groups, replaced in [
          ("a group the user is not in", "", GROUP_A, (), False),
          ("a group the user is not in", f" in group {GROUP_B}", GROUP_A,
           (GROUP_B,), False),
          ("the user's own group", "", OTHER, (), True),
          ("the user's supplementary group", "", GROUP_A, (GROUP_A,), True),
          ("the first of the user's two supplementary groups", "", GROUP_A,
           (GROUP_A, GROUP_B), True),
          ("the second of the user's two supplementary groups", "", GROUP_B,
           (GROUP_A, GROUP_B), True)]],
    # A new batch where the user may not add an entry: 75, nothing made; a
    # group-writable directory of one of the user's groups takes it.
    *[Row(f"a user's new batch in {where}",
          [Dir("work"), File("work/dobbs.bat", HANDOFF), out], IM, status,
          DENIED_AT_OPEN if status else b"",
          ([Holds("out/ZIRI.BAT", BATCH, 0o644, OTHER, gid=OTHER),
            Lists("out", ["ZIRI.BAT"])] if status == 0
           else [Lists("out", [])]) + [NoHidden()],
          needs="other-user", user=OTHER, groups=groups)
      for where, out, groups, status in [
          ("root's directory 0755", Dir("out"), (), 75),
          ("root's directory 0775 of a group the user is not in",
           Dir("out", 0o775, gid=GROUP_A), (GROUP_B,), 75),
          ("root's directory 0775 of the user's own group",
           Dir("out", 0o775, gid=OTHER), (), 0),
          ("root's directory 0775 of the user's supplementary group",
           Dir("out", 0o775, gid=GROUP_A), (GROUP_A,), 0)]],
    # In directories that may be searched but not listed each name is
    # looked up upper-cased, then lower-cased: every letter.
    Row("the hand-off file, a directory of OUTDIR and the batch, each "
        "lower-case with all 26 letters, in directories 0711 of root's",
        [Dir("work", 0o711), File(f"work/dobbs{LETTERS}.bat", HANDOFF),
         Dir("pub", 0o711), Dir(f"pub/{LETTERS}", 0o711),
         File(f"pub/{LETTERS}/ziri{LETTERS}.bat", OLD, uid=OTHER)],
        [f"../pub/{LETTERS}", "FDML", "3", LETTERS], 0, b"",
        [Holds(f"pub/{LETTERS}/ziri{LETTERS}.bat",
               batch(b"WILDCAT /B 2400MNP 7"), 0o644, OTHER, same_inode=True),
         Lists(f"pub/{LETTERS}", [f"ziri{LETTERS}.bat"]), NoHidden()],
        needs="other-user", user=OTHER),

    # Another process's lock on a batch written in place: 70 at once, the
    # batch and its other name byte for byte.
    *[Row(f"a batch written in place, {how} by another process",
          SECOND_LINK + [Locked("out/ZIRI.BAT", shared)], IM, 70,
          b"\nError 70 at pgm-ctr: 602\n",
          [Holds("out/ZIRI.BAT", OLD, same_inode=True),
           Holds("keep/COPY.BAT", OLD, same_inode=True),
           Lists("out", ["ZIRI.BAT"]), NoHidden()], timeout=3)
      for how, shared in [("locked", False), ("share-locked", True)]],

    # Our own FIFO as the batch: without a reader 71 at once; with a reader
    # whose pipe is full, the run waits until it drains.
    Row("our own FIFO as the batch, without a reader",
        HAND_OFF + [Fifo("out/ZIRI.BAT")], IM, 71,
        b"\nError 71 at pgm-ctr: 602\n", [Lists("out", ["ZIRI.BAT"])],
        timeout=3),
    Row("our own FIFO as the batch, its pipe full until the reader drains it "
        "a second later",
        HAND_OFF + [FULL_FIFO], IM, 0, b"",
        [FULL_FIFO, Lists("out", ["ZIRI.BAT"])], timeout=5),

    # Links as the batch: forty in a row are followed, a 41st is 76 as the
    # kernel's ELOOP is; a link into a missing directory is 76, making
    # nothing.
    *[Row(f"a chain of {chain.hops} links as the batch",
          HAND_OFF + [File("out/TARGET.BAT", OLD), chain], IM, status,
          b"" if status == 0 else b"\nError 76 at pgm-ctr: 602\n",
          [Holds("out/TARGET.BAT", kept),
           Lists("out", ["TARGET.BAT"] + [os.path.basename(name)
                                          for name in chain.names()]),
           NoHidden()])
      for chain, status, kept in [
          (LinkChain("out/ZIRI.BAT", "out/TARGET.BAT", 40), 0, BATCH),
          (LinkChain("out/ZIRI.BAT", "out/TARGET.BAT", 41), 76, OLD)]],
    Row("a link as the batch into a missing directory",
        HAND_OFF + [Dir("there"),
                    Symlink("out/ZIRI.BAT", "there/nodir/ZIRI.BAT")], IM, 76,
        b"\nError 76 at pgm-ctr: 602\n",
        [LinksTo("out/ZIRI.BAT", "there/nodir/ZIRI.BAT"), Lists("there", []),
         Lists("out", ["ZIRI.BAT"]), NoHidden()]),
    # Another user's link found only through the case-blind listing (spool
    # for SPOOL) is judged like any other: refused in a sticky directory,
    # also where the listing does not say what an entry is.
    Row("another user's link spool in a sticky directory, as SPOOL in "
        "OUTDIR", SHARE + [Symlink("share/spool", "victim", by=OTHER)],
        ["../share/SPOOL", "IM", "3"], 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/spool", "victim"),
                       Lists("share", ["spool"]), NoHidden()],
        needs="other-user"),
    Row("another user's link ziri.bat in a sticky directory, as ZIRI.BAT",
        SHARE + [Symlink("share/ziri.bat", "victim/some.conf", by=OTHER)],
        SHARE_IM, 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/ziri.bat", "victim/some.conf"),
                       Lists("share", ["ziri.bat"]), NoHidden()],
        needs="other-user"),
    Row("another user's link spool as SPOOL in OUTDIR, on a file system "
        "whose listings give no entry types",
        [UntypedFs("fs"), Dir("fs/work"), File("fs/work/dobbs.bat", HANDOFF),
         Dir("fs/victim"), File("fs/victim/some.conf", VICTIM),
         Dir("fs/share", 0o1777),
         Symlink("fs/share/spool", "fs/victim", by=OTHER)],
        ["../share/SPOOL", "IM", "3"], 75, DENIED_AT_OPEN,
        [Holds("fs/victim/some.conf", VICTIM), Lists("fs/victim", ["some.conf"]),
         LinksTo("fs/share/spool", "fs/victim"), Lists("fs/share", ["spool"]),
         NoHidden()], needs="other-user-untyped", cwd="fs/work"),

    # Hidden names: after 100 taken ones the run stops; a directory that
    # refuses unnamed files, whichever way it says so, gets a named one.
    Row("every hidden name taken", WITH_OLD, IM, 75,
        b"\nError 75 at pgm-ctr: 603\n",
        OLD_KEPT + [NoHidden(),
                    Calls(r"linkat\(", 100, "tries to name the new file")],
        needs="strace", inject=("linkat", "EEXIST")),
    *[Row(f"the unnamed file refused with {err}", WITH_OLD, IM, 0, b"",
          NEW_BATCH + [NoHidden(), Calls(
              r'openat\(.*"\.ziri-[a-z]{12}\.tmp".*O_EXCL', 1,
              "hidden files made by name")],
          needs="strace", inject=("openat", err, CallHolding("O_TMPFILE")))
      for err in ("EOPNOTSUPP", "EISDIR", "EINVAL")],

    # A file put in place of the one judged, while the run is held between
    # the check and its open: refused, nothing written to it.
    *[Held(f"another file put in place of {what} at its open",
           setup + [File(other, data)], IM, "openat",
           put_in_place(other, target), 75,
           f"\nError 75 at pgm-ctr: {location}\n".encode(),
           [Holds(target, data)] + after + [NoHidden()],
           path=os.path.basename(target))
      for what, setup, other, data, target, location, after in [
          ("the batch written in place", SECOND_LINK, "out/OTHER.BAT",
           VICTIM, "out/ZIRI.BAT", 602,
           [Holds("keep/COPY.BAT", OLD, same_inode=True),
            Lists("out", ["ZIRI.BAT"])]),
          ("our own FIFO as the batch", HAND_OFF + [FifoWithReader(
              "out/ZIRI.BAT")], "out/OTHER.BAT", VICTIM, "out/ZIRI.BAT", 602,
           [Lists("out", ["ZIRI.BAT"])]),
          ("the hand-off file", WITH_OLD, "work/OTHER.BAT",
           b"x 9600 y 9 /\r\n", "work/dobbs.bat", 202, OLD_KEPT)]],
    # A FIFO without a reader put there must not hold the run either.
    Held("a FIFO put in place of the batch written in place at its open",
         SECOND_LINK + [Fifo("out/OTHER.BAT")], IM, "openat",
         put_in_place("out/OTHER.BAT", "out/ZIRI.BAT"), 75, DENIED_AT_OPEN,
         [Holds("keep/COPY.BAT", OLD, same_inode=True),
          Lists("out", ["ZIRI.BAT"]), NoHidden()], path="ZIRI.BAT"),
    # Signals are held off from before the new file is named until it is
    # in place: a SIGTERM meanwhile ends the run with the new batch whole.
    Held("SIGTERM while the run is held at linkat", WITH_OLD, IM, "linkat",
         send(signal.SIGTERM), 143, b"", NEW_BATCH + [NoHidden()]),
    Held("SIGTERM while the run is held at the rename of the named hidden "
         "file", WITH_OLD, IM, "renameat", send(signal.SIGTERM), 143, b"",
         NEW_BATCH + [NoHidden()], inject=SIGNAL_WAYS[NAMED][1]),
    # Every signal whose default action ends a process, sent while the
    # batch is written, each way.
    *[SideBySide(f"every ending signal while {way} is written",
                 lambda way=way: signal_rows(way)) for way in SIGNAL_WAYS],
    # A signal ignored at the start stays ignored.
    Row("SIGHUP while the named hidden file is written, started under nohup",
        WITH_OLD, IM, 0, b"", NEW_BATCH + [NoHidden()], needs="strace",
        inject=SIGNAL_WAYS[NAMED][1], signal_at_write=signal.SIGHUP,
        prefix=("nohup",)),
    Row("SIGINT while reading a FIFO hand-off file, SIGINT ignored from the "
        "start (a background job)",
        [Dir("work"), Fifo("work/dobbs.bat"), Dir("out"),
         File("out/ZIRI.BAT", OLD)], IM, 0, b"", NEW_BATCH, timeout=5,
        interrupt_fifo="work/dobbs.bat", ignored=(signal.SIGINT,),
        feed_after_interrupt=HANDOFF),
    # Ctrl+C at start-up, before the keyword is read, ends the run: before
    # the hand-off file is opened, and before the beep of an unknown one.
    Row("SIGINT at start-up, before the keyword is read", WITH_OLD, IM, 130,
        b"", OLD_KEPT + [NoHidden()], needs="strace",
        inject=("rt_sigaction", "signal=SIGINT", 2)),
    Row("SIGINT at start-up, before an unknown keyword is read, standard "
        "error on a terminal", WITH_OLD, ["../out", "NOPE"], 130, b"",
        OLD_KEPT, needs="strace", inject=("rt_sigaction", "signal=SIGINT", 2),
        stderr_to="terminal"),

    # The root directory as OUTDIR.
    RootAsOutdir("the root directory as OUTDIR, in a mount namespace whose "
                 "root is a fresh directory"),
]


# Whom to believe, as an attacker on the same machine would try it: root
# runs; OTHER (zatk) prepared the directory; OTHER2 (zvic) is a third user.
SPOOL = Dir("spool", 0o775, gid=OTHER)  # root:zatk 0775, not sticky.
SECRET = b"S 9999 y SECRETPASS\r\n"  # Root's node.cfg, 0600.
HANDOFF_OPEN = "IM: opening the hand-off file"
DENIED_AT_HANDOFF = b"\nError 75 at pgm-ctr: 202\n"
MOVED_HERE = "a file others may have moved here"
NO_SECRET = [Lists("out", [])]
GROUP_STICKY = Dir("share", 0o1775, gid=OTHER)  # root:zatk 1775.
# Root's 0700 directory, and zatk's own 0755 one where root runs.
ROOTS_PRIVATE = [Dir("private", 0o700), File("private/notes", NOTES, 0o600),
                 Dir("private/sub")]
ZATKS_HOME = [Dir("home", uid=OTHER), Dir("out")]
TRUST_ROWS = [
    # A second name outlives the setting that protected hard links.
    Row("another user's second name for root's 0644 precious as the batch "
        "in a sticky directory, planted while hard links were unprotected",
        HAND_OFF + [Dir("victim"), File("victim/precious", VICTIM),
                    Dir("share", 0o1777),
                    HardLink("share/ZIRI.BAT", "victim/precious")],
        SHARE_IM, 0, other_names_warning("ZIRI.BAT"),
        [Holds("share/ZIRI.BAT", BATCH, 0o644, 0, new_inode=True),
         Holds("victim/precious", VICTIM, 0o644, 0),
         Lists("share", ["ZIRI.BAT"]), NoHidden()],
        needs="other-user-hardlinks"),
    Row("another user's second name for root's 0600 FIFO as ZIRI1.BAT in a "
        "sticky directory",
        HAND_OFF + [Dir("victim"), FifoWithReader("victim/fifo"),
                    Dir("share", 0o1777),
                    HardLink("share/ZIRI1.BAT", "victim/fifo")],
        ["../share", "IM", "3", "1"], 75, DENIED_AT_OPEN,
        [Lists("share", ["ZIRI1.BAT"]), NoHidden()],
        needs="other-user-hardlinks"),
    Row("another user's second name for root's 0600 secret as dobbs.bat in "
        "a root:zatk 0775 spool",
        [SPOOL, Dir("out"), Dir("victim"), File("victim/node.cfg", SECRET,
                                                0o600),
         HardLink("spool/dobbs.bat", "victim/node.cfg")],
        IM, 75, DENIED_AT_HANDOFF,
        NO_SECRET + [Holds("victim/node.cfg", SECRET, 0o600, 0), NoHidden()],
        needs="other-user-hardlinks", cwd="spool",
        cause=cause_line(HANDOFF_OPEN, "dobbs.bat",
                         "a second name that anyone may have made")),
    # Where others may rename entries, a name proves nothing by its owner.
    Row("another user renames root's 0600 node.cfg to dobbs.bat in a "
        "root:zatk 0775 spool",
        [SPOOL, Dir("out"), File("spool/node.cfg", SECRET, 0o600),
         Renamed("spool/dobbs.bat", "spool/node.cfg", by=OTHER)],
        IM, 75, DENIED_AT_HANDOFF, NO_SECRET + [NoHidden()],
        needs="other-user", cwd="spool",
        cause=cause_line(HANDOFF_OPEN, "dobbs.bat", MOVED_HERE)),
    Row("another user renames root's 0600 control FIFO onto ZIRI.BAT in a "
        "root:zatk 0775 spool",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), SPOOL,
         FifoWithReader("spool/control"),
         Renamed("spool/ZIRI.BAT", "spool/control", by=OTHER)],
        ["../spool", "IM", "3"], 75, DENIED_AT_OPEN,
        [Lists("spool", ["ZIRI.BAT"]), NoHidden()], needs="other-user",
        cause=cause_line(BATCH_OPEN, "../spool/ZIRI.BAT", MOVED_HERE)),
    # Root's own link proves nothing there either: it may have been moved.
    Row("another user renames root's link to root's 0600 node.cfg to "
        "dobbs.bat in a root:zatk 0775 spool",
        [SPOOL, Dir("out"), Dir("victim"),
         File("victim/node.cfg", SECRET, 0o600),
         Symlink("spool/nodes", "victim/node.cfg"),
         Renamed("spool/dobbs.bat", "spool/nodes", by=OTHER)],
        IM, 75, DENIED_AT_HANDOFF,
        NO_SECRET + [Holds("victim/node.cfg", SECRET, 0o600, 0), NoHidden()],
        needs="other-user", cwd="spool",
        cause=cause_line(HANDOFF_OPEN, "dobbs.bat", MOVED_HERE)),
    Row("another user renames root's link to root's 0644 file onto ZIRI.BAT "
        "in a root:zatk 0775 spool",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), SPOOL] + VICTIM_DIR + [
            Symlink("spool/conf", "victim/some.conf"),
            Renamed("spool/ZIRI.BAT", "spool/conf", by=OTHER)],
        ["../spool", "IM", "3"], 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("spool/ZIRI.BAT", "victim/some.conf"),
                       Lists("spool", ["ZIRI.BAT"]), NoHidden()],
        needs="other-user",
        cause=cause_line(BATCH_OPEN, "../spool\\ZIRI.BAT", MOVED_HERE)),
    Row("another user moves root's link to root's 0644 file into his own "
        "sticky directory as ZIRI.BAT",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), SPOOL] + VICTIM_DIR + [
            Dir("share", 0o1777, uid=OTHER),
            Symlink("spool/conf", "victim/some.conf"),
            Renamed("share/ZIRI.BAT", "spool/conf", by=OTHER)],
        SHARE_IM, 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/ZIRI.BAT", "victim/some.conf"),
                       Lists("share", ["ZIRI.BAT"]), NoHidden()],
        needs="other-user",
        cause=cause_line(BATCH_OPEN, "../share\\ZIRI.BAT",
                         "another user's link")),
    Row("root's 0664 batch in a root:zatk 0775 spool is replaced, taking "
        "nothing",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), SPOOL,
         File("spool/ZIRI.BAT", OLD, 0o664)],
        ["../spool", "IM", "3"], 0, b"",
        [Holds("spool/ZIRI.BAT", BATCH, 0o644, 0, new_inode=True),
         Lists("spool", ["ZIRI.BAT"]), NoHidden()], needs="other-user"),
    *[Row(f"a mailer's {what} hand-off in a root:zatk 0775 spool", [
        SPOOL, Dir("out"),
        File("spool/dobbs.bat", HANDOFF, mode, uid=OTHER2, gid=gid)],
          IM, status, b"" if status == 0 else DENIED_AT_HANDOFF,
          [Holds("out/ZIRI.BAT", BATCH)] if status == 0
          else NO_SECRET, needs="other-user", cwd="spool",
          cause=None if status == 0 else cause_line(HANDOFF_OPEN, "dobbs.bat",
                                                    MOVED_HERE))
      for what, mode, gid, status in [
          ("zvic:zatk 0640", 0o640, OTHER, 0),
          ("zvic:zvic 0640", 0o640, OTHER2, 75),
          ("zvic:zvic 0644", 0o644, OTHER2, 0)]],
    Row("root's hand-off and batch in the sysop's 0755 directory, run by "
        "root",
        [Dir("bbs", uid=OTHER), File("bbs/dobbs.bat", HANDOFF, 0o600,
                                     uid=OTHER),
         File("bbs/ZIRI.BAT", OLD, 0o640, uid=OTHER)],
        [".", "IM", "3"], 0, b"",
        [Holds("bbs/ZIRI.BAT", BATCH, 0o640, OTHER),
         Lists("bbs", ["ZIRI.BAT", "dobbs.bat"]), NoHidden()],
        needs="other-user", cwd="bbs"),
    # A sticky directory only a group may write is as shared as 1777.
    Row("another user's own 0666 batch in a root:zatk 1775 directory",
        HAND_OFF + [GROUP_STICKY,
                    File("share/ZIRI.BAT", OLD, 0o666, uid=OTHER)],
        SHARE_IM, 0, b"",
        [Holds("share/ZIRI.BAT", BATCH, 0o644, 0, new_inode=True),
         Lists("share", ["ZIRI.BAT"]), NoHidden()], needs="other-user"),
    Row("another user's link ZIRI1.BAT to a file of theirs in a root:zatk "
        "1775 directory",
        HAND_OFF + OTHERS_FILE + [
            GROUP_STICKY,
            Symlink("share/ZIRI1.BAT", "mine/some.conf", by=OTHER)],
        ["../share", "IM", "3", "1"], 75, DENIED_AT_OPEN,
        [Holds("mine/some.conf", VICTIM, uid=OTHER),
         LinksTo("share/ZIRI1.BAT", "mine/some.conf"), NoHidden()],
        needs="other-user",
        cause=cause_line(BATCH_OPEN, "../share\\ZIRI1.BAT",
                         "another user's link")),
    Row("another user's DOBBS.BAT beside root's dobbs.bat in a root:zatk "
        "1775 directory",
        [GROUP_STICKY, Dir("out"), File("share/dobbs.bat", HANDOFF),
         File("share/DOBBS.BAT", b"S 300 y 1|ECHO_INJECTED\r\n", uid=OTHER)],
        IM, 0, b"", NEW_BATCH + [NoHidden()], needs="other-user",
        cwd="share"),
    # A rootless container sharing the host's directories: every owner it
    # cannot map shows as the overflow id, which is nobody.
    Row("a user's rootless container follows another user's link in a "
        "sticky directory to a root:zvic 0664 file",
        [Dir("work", uid=OTHER2), File("work/dobbs.bat", HANDOFF,
                                       uid=OTHER2),
         Dir("victim"), File("victim/some.conf", VICTIM, 0o664, gid=OTHER2),
         Dir("share", 0o1777), OTHERS_LINK],
        SHARE_IM, 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/ZIRI.BAT", "victim/some.conf"),
                       NoHidden()],
        needs="other-user-userns", user=OTHER2, within_user=("unshare", "-Ur")),
    Row("a user's rootless container reads another user's link in a sticky "
        "directory to a root:zvic 0640 file as dobbs.bat",
        [Dir("share", 0o1777), Dir("out", uid=OTHER2), Dir("victim"),
         File("victim/node.cfg", SECRET, 0o640, gid=OTHER2),
         Symlink("share/dobbs.bat", "victim/node.cfg", by=OTHER)],
        IM, 75, DENIED_AT_HANDOFF, NO_SECRET + [NoHidden()],
        needs="other-user-userns", user=OTHER2, within_user=("unshare", "-Ur"),
        cwd="share"),
    # Behind another user's link nothing tells what root's directories
    # hold: one cause for a file, a missing name and a directory.
    *[Row(f"another user's link as dobbs.bat into root's 0700 directory, to "
          f"{what}",
          ROOTS_PRIVATE + ZATKS_HOME + [
              Symlink("home/dobbs.bat", target, by=OTHER)],
          IM, 75, DENIED_AT_HANDOFF, NO_SECRET + [NoHidden()],
          needs="other-user", cwd="home",
          cause=cause_line(HANDOFF_OPEN, "dobbs.bat", "another user's link"))
      for what, target in [("a file", "private/notes"),
                           ("a missing name", "private/none"),
                           ("a directory", "private/sub"),
                           ("a missing directory's entry",
                            "private/none/notes")]],
    *[Row(f"another user's link as OUTDIR into root's 0700 directory, to "
          f"{what}",
          ROOTS_PRIVATE + ZATKS_HOME + [
              File("home/dobbs.bat", HANDOFF, uid=OTHER),
              Symlink("home/bbs", target, by=OTHER)],
          ["bbs", "IM", "3"], 75, DENIED_AT_OPEN,
          [Holds("private/notes", NOTES, 0o600, 0),
           Lists("private", ["notes", "sub"]), NoHidden()],
          needs="other-user", cwd="home",
          cause=cause_line(BATCH_OPEN, "bbs\\ZIRI.BAT", "another user's link"))
      for what, target in [("a directory", "private/sub"),
                           ("a file", "private/notes"),
                           ("a missing name", "private/none")]],
    # A reader's advisory lock cannot be told from a writer's.
    Row("another user who may only read root's in-place batch holds an "
        "exclusive lock on it",
        SECOND_LINK + [Locked("out/ZIRI.BAT", by=OTHER)], IM, 70,
        b"\nError 70 at pgm-ctr: 602\n",
        [Holds("out/ZIRI.BAT", OLD, same_inode=True),
         Holds("keep/COPY.BAT", OLD, same_inode=True)],
        needs="other-user",
        cause=cause_line(BATCH_OPEN, "../out/ZIRI.BAT",
                         "locked by another process")),
    # The overflow id is nobody.
    Row("nobody runs in its own directory: its 0600 hand-off is refused",
        [Dir("home", uid=NOBODY), File("home/dobbs.bat", HANDOFF, 0o600,
                                       uid=NOBODY),
         Dir("home/out", uid=NOBODY)],
        ["out", "IM", "3"], 75, DENIED_AT_HANDOFF,
        [Lists("home/out", []), NoHidden()], needs="other-user", cwd="home",
        user=NOBODY,
        cause=cause_line(HANDOFF_OPEN, "dobbs.bat",
                         "not its owner's file in another user's directory")),
    Row("root replaces nobody's 0664 batch, taking nothing from it",
        HAND_OFF + [File("out/ZIRI.BAT", OLD, 0o664, uid=NOBODY)], IM, 0,
        b"", [Holds("out/ZIRI.BAT", BATCH, 0o644, 0, new_inode=True),
              Lists("out", ["ZIRI.BAT"]), NoHidden()], needs="other-user"),
    Row("root follows nobody's link in nobody's 0777 directory to nobody's "
        "file",
        HAND_OFF + [Dir("pub", 0o777, uid=NOBODY),
                    File("pub/some.conf", VICTIM, uid=NOBODY),
                    Symlink("pub/ZIRI.BAT", "pub/some.conf", by=NOBODY)],
        ["../pub", "IM", "3"], 75, DENIED_AT_OPEN,
        [Holds("pub/some.conf", VICTIM, uid=NOBODY), NoHidden()],
        needs="other-user",
        cause=cause_line(BATCH_OPEN, "../pub\\ZIRI.BAT",
                         "another user's link")),
]
ROWS += TRUST_ROWS


# The file systems people run: append-only directories, a container's
# overlay and bind mounts, paths longer than one call takes, a batch that
# goes away after the walk found it.
OVERLAY = [Dir("ov"), Dir("ov/lower"), Dir("ov/lower/out"),
           File("ov/lower/out/ZIRI.BAT", OLD),
           HardLink("ov/lower/out/COPY.BAT", "ov/lower/out/ZIRI.BAT"),
           Dir("ov/upper"), Dir("ov/work"), Dir("ov/merged")]
FS_ROWS = [
    *[Row(f"an append-only OUTDIR, {how}", setup + [AppendOnly("out")], IM,
          0, b"", [Holds("out/ZIRI.BAT", BATCH, 0o644, 0, same_inode=old),
                   Lists("out", ["ZIRI.BAT"]), NoHidden()],
          needs="root-attributes")
      for how, setup, old in [("with a batch", WITH_OLD, True),
                              ("without one", HAND_OFF, False)]],
    Row("an append-only OUTDIR without a batch, the directory making no "
        "file without a name",
        HAND_OFF + [AppendOnly("out")], IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, 0o644, 0), Lists("out", ["ZIRI.BAT"]),
         NoHidden()], needs="root-attributes",
        inject=("openat", "EOPNOTSUPP", CallHolding("O_TMPFILE"))),
    Row("an append-only OUTDIR without a batch, nothing able to name a file "
        "without a name",
        HAND_OFF + [AppendOnly("out")], IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, 0o644, 0), Lists("out", ["ZIRI.BAT"]),
         NoHidden()], needs="root-attributes", inject=("linkat", "ENOENT")),
    Row("a batch with two names in an overlay's lower layer, without index",
        [Dir("work"), File("work/dobbs.bat", HANDOFF)] + OVERLAY,
        ["../ov/merged/out", "IM", "3"], 0, b"",
        [Holds("ov/upper/out/ZIRI.BAT", BATCH),
         Holds("ov/lower/out/ZIRI.BAT", OLD, same_inode=True),
         Holds("ov/lower/out/COPY.BAT", OLD, same_inode=True), NoHidden()],
        needs="root-overlay", prefix=in_mount_namespace(
            overlay_mount("../ov"))),
    Row("a batch that is a single-file bind mount",
        WITH_OLD + [Dir("keep"), File("keep/BATCH.SRC", OLD)], IM, 0, b"",
        [Holds("keep/BATCH.SRC", BATCH, same_inode=True),
         Holds("out/ZIRI.BAT", OLD, same_inode=True),
         Lists("out", ["ZIRI.BAT"]), NoHidden()],
        needs="root-mountns", prefix=in_mount_namespace(
            "mount --bind ../keep/BATCH.SRC ../out/ZIRI.BAT")),
    # Where the batch may not be written in place, a mount point is refused
    # before anything is made.
    Row("a single-file bind mount of another user's file as the batch in a "
        "sticky directory",
        HAND_OFF + [Dir("share", 0o1777),
                    File("share/ZIRI.BAT", OLD, uid=OTHER), Dir("keep"),
                    File("keep/BATCH.SRC", OLD, uid=OTHER)],
        SHARE_IM, 75, DENIED_AT_OPEN,
        [Holds("keep/BATCH.SRC", OLD, uid=OTHER, same_inode=True),
         Holds("share/ZIRI.BAT", OLD, uid=OTHER, same_inode=True),
         Lists("share", ["ZIRI.BAT"]), NoHidden()],
        needs="root-mountns", prefix=in_mount_namespace(
            "mount --bind ../keep/BATCH.SRC ../share/ZIRI.BAT"),
        cause=cause_line(BATCH_OPEN, "../share/ZIRI.BAT", "a mount point")),
    Row("two root-owned relative links of about 2,400 bytes, 24 levels of "
        "200-byte names deep",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), DeepLinks()],
        ["L1\\L2", "IM", "3"], 0, b"", [DeepHolds(BATCH), NoHidden()]),
    Held("the batch removed by its owner between the plan's status and the "
         "writability check",
         HAND_OFF + [File("out/ziri.bat", OLD)], IM, "faccessat2",
         removed("out/ziri.bat"), 0, b"", NEW_BATCH + [NoHidden()]),
]
ROWS += FS_ROWS

# Every row is in a group, and every group holds a row.
assert {row.needs for row in ROWS} == set(GROUPS), "rows and GROUPS differ"


# A line of `strace -f -o`: the call, its arguments and its result.
TRACE_LINE = re.compile(r"^(?:\d+\s+)?(\w+)\((.*)\)\s+= (-?\d+)")


def as_shell_shows(status):
    """A run ended by signal N as a shell shows it: 128 + N."""
    return 128 - status if status is not None and status < 0 else status


def describe(status):
    if status is not None and status < 0:
        return f"killed by {signal.Signals(-status).name}"
    return f"status {status}"


def blocked_reading(pid, fifo):
    """True once process `pid` holds `fifo` open and sleeps (in its read:
    nothing else of the run blocks)."""
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
        holds = any(os.readlink(f"/proc/{pid}/fd/{fd}") == fifo for fd in fds)
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return holds and state == "S"


def blocked_writing_report(p, traced):
    """The pid of the run (process `p`, or strace's traced child) once it
    sleeps in a write to descriptor 2, else None."""
    try:
        pid = p.pid
        if traced:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                pid = int(f.read().split()[0])
        with open(f"/proc/{pid}/syscall") as f:
            in_write = f.read().startswith("1 0x2 ")
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError, ValueError):
        return None
    return pid if in_write and state == "S" else None


def handlers_installed(name, args):
    return name == "rt_sigaction" and args.startswith("SIGINT")


_calls_before_handlers = {}


def calls_before_handlers(ziri, call):
    """How many `call`s a run makes before it installs its handlers (the
    dynamic loader's, a sanitizer's): a run that stops at once on an unknown
    keyword shows them."""
    if (ziri, call) not in _calls_before_handlers:
        with tempfile.TemporaryDirectory(prefix="ziri-calls-") as scratch:
            trace = os.path.join(scratch, "trace")
            subprocess.run(["strace", "-qq", "-o", trace, "-e",
                            f"trace={call},rt_sigaction", ziri, ".", "NOPE"],
                           cwd=scratch, stdin=subprocess.DEVNULL,
                           capture_output=True, env=ENV, timeout=10)
            _calls_before_handlers[ziri, call] = calls_in_trace(
                trace, call, None)
    return _calls_before_handlers[ziri, call]


def calls_in_trace(trace, call, text):
    """How many `call`s the trace shows before the handlers are installed
    (`text` None), or from then on up to and with the first whose arguments
    hold `text`."""
    count = 0
    started = False
    with open(trace, encoding="latin-1") as f:
        for line in f:
            m = TRACE_LINE.match(line)
            if not m:
                continue
            name, args = m.groups()[:2]
            if not started and handlers_installed(name, args):
                if text is None:
                    return count
                started = True
            elif started and name == call:
                count += 1
                if text in args:
                    return count
            elif text is None:
                count += name == call
    what = f"no {call} holding {text}" if text else "no handlers installed"
    raise RuntimeError(f"{what} in the trace {trace}")


_calls_holding = {}


def nth_call_holding(ziri, layout, call, text, top):
    """The n for which the n-th `call` after the handlers are installed is
    the first whose arguments hold `text`, seen in a traced run of the
    command of `layout` (a row: its setup, args and cwd) on a copy of its
    setup made for this beside `top`."""
    key = (ziri, call, text, repr(layout.setup), tuple(layout.args),
           layout.cwd)
    if key not in _calls_holding:
        probe = top + ".probe"
        os.mkdir(probe)
        os.chmod(probe, 0o755)
        try:
            make_setup(layout.setup, probe)
            trace = os.path.join(probe, "trace")
            subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e",
                            f"trace={call},rt_sigaction", ziri] + layout.args,
                           cwd=os.path.join(probe, layout.cwd),
                           stdin=subprocess.DEVNULL, capture_output=True,
                           env=ENV, timeout=10)
            _calls_holding[key] = calls_in_trace(trace, call, text)
        finally:
            undo_setup(layout.setup)
            make_writable(probe)
            shutil.rmtree(probe)
    return _calls_holding[key]


def inject_args(ziri, row, top, from_handlers=True):
    """strace's arguments for the injections of `row` (Row.inject), their
    calls counted from the installation of the handlers on, or with
    `from_handlers` false from the start of the run."""
    args = []
    for call, err, *nth in (row.inject if isinstance(row.inject, list)
                            else [row.inject]):
        first = 1
        if from_handlers:
            first += calls_before_handlers(ziri, call)
        if nth and isinstance(nth[0], CallHolding):
            nth = [nth_call_holding(ziri, row, call, nth[0].text, top)]
        action = err if err.startswith("signal=") else f"error={err}"
        when = f"{first + nth[0] - 1}" if nth else f"{first}+"
        args += ["-e", f"inject={call}:{action}:when={when}"]
    return args


def injected_calls(row):
    """The names of the calls that `row` injects into."""
    inject = row.inject if isinstance(row.inject, list) else [row.inject]
    return [call for call, *_ in inject]


def run_once(ziri, row, top, trace, inodes):
    """Runs the row's command once; returns (status, stdout, stderr, notes)."""
    cmd = [ziri] + row.args
    strace = None
    if row.inject:
        strace = inject_args(ziri, row, top, row.inject_path is None)
        if row.inject_path is not None:
            # Relative, as the run names it: strace matches the call's own
            # text (and says on standard error where it leads).
            strace += ["-e", f"trace={','.join(injected_calls(row))}", "-P",
                       row.inject_path]
    if row.signal_at_write is not None:
        when = calls_before_handlers(ziri, "writev") + 1
        strace = (strace or []) + [
            "-e", f"inject=writev:delay_enter={SIGNAL_HOLD}:when={when}"]
    if row.closed_standard:
        cmd = ["sh", "-c", 'exec "$@" <&- >&- 2>&-', "sh"] + cmd
        strace = ["-e", "trace=execve,openat,open,rt_sigaction"]
    if strace is not None:
        cmd = ["strace", "-f", "-qq", "-o", trace] + strace + cmd
    cmd = list(row.within_user) + cmd
    if row.user is not None:
        cmd = setpriv_as(row.user, row.groups) + cmd
    cmd = list(row.prefix) + cmd
    close_in_child = [1] if row.stdout == "closed" else []

    def prepare():
        for sig in row.ignored:
            signal.signal(sig, signal.SIG_IGN)
        if row.file_size_limit is not None:
            hard = resource.getrlimit(resource.RLIMIT_FSIZE)[1]
            resource.setrlimit(resource.RLIMIT_FSIZE,
                               (row.file_size_limit, hard))
        for fd in close_in_child:
            os.close(fd)

    parent_closes = []

    def pipe_without_reader():
        r, w = os.pipe()
        os.close(r)
        parent_closes.append(w)
        return w

    stdout = {"capture": subprocess.PIPE, "closed": subprocess.DEVNULL}.get(
        row.stdout)
    if row.stdout == "full":
        stdout = os.open("/dev/full", os.O_WRONLY)
        parent_closes.append(stdout)
    elif row.stdout == "gone":
        stdout = pipe_without_reader()
    unread = []  # Readers held open until the run has ended.

    def full_pipe():
        r, w = os.pipe()
        unread.append(r)
        parent_closes.append(w)
        os.set_blocking(w, False)
        try:
            while True:
                os.write(w, b"x" * 65536)
        except BlockingIOError:
            pass
        os.set_blocking(w, True)
        return w

    stderr = subprocess.PIPE
    screen = None
    if row.stderr_to == "gone":
        stderr = pipe_without_reader()
    elif row.stderr_to == "stalled":
        stderr = full_pipe()
    elif row.stderr_to == "terminal":
        screen, stderr = pty.openpty()
        unread.append(screen)
        parent_closes.append(stderr)
    writer = None
    notes = []
    try:
        if row.interrupt_fifo or row.feed_fifo:
            # Read-write: a FIFO opened so never blocks, and this end is a
            # writer that never writes (more).
            fifo, data = row.feed_fifo or (row.interrupt_fifo, b"")
            writer = os.open(os.path.join(top, fifo), os.O_RDWR)
            os.write(writer, data)
        # Rows may run side by side in threads (SideBySide): the child
        # runs Python code only where it must.
        needs_prepare = (row.file_size_limit is not None or close_in_child
                         or row.ignored)
        p = subprocess.Popen(cmd, cwd=os.path.join(top, row.cwd),
                             stdin=subprocess.DEVNULL, stdout=stdout,
                             stderr=stderr, env=ENV, umask=row.umask,
                             preexec_fn=prepare if needs_prepare else None,
                             start_new_session=True)
        for fd in parent_closes:
            os.close(fd)
        parent_closes.clear()
        if row.signal_at_write is not None:
            before = calls_before_handlers(ziri, "writev")
            if wait_for_hold(p, trace, "writev", 0, before) is None:
                notes.append("never held at the batch's write, so the "
                             "signal was not sent")
            else:
                os.kill(traced_pid(p), row.signal_at_write)
        if row.stderr_to == "stalled":
            deadline = time.monotonic() + row.timeout
            pid = None
            while (p.poll() is None and time.monotonic() < deadline
                   and not (pid := blocked_writing_report(p, bool(strace)))):
                time.sleep(0.01)
            if pid:
                for expectation in row.while_stalled:
                    notes += [f"while the report stalls: {d}"
                              for d in expectation.check(top, inodes)]
                os.kill(pid, signal.SIGTERM)
            else:
                notes.append("never blocked writing its report")
        if row.interrupt_fifo:
            fifo = os.path.join(top, row.interrupt_fifo)
            deadline = time.monotonic() + row.timeout
            while (p.poll() is None and not blocked_reading(p.pid, fifo)
                   and time.monotonic() < deadline):
                time.sleep(0.01)
            if p.poll() is None:
                p.send_signal(signal.SIGINT)
                if row.feed_after_interrupt is not None:
                    time.sleep(0.2)
                    os.write(writer, row.feed_after_interrupt)
            else:
                notes.append("ended before it blocked reading the FIFO")
        timeout = row.timeout
        if row.interrupt_after is not None:
            try:
                p.wait(timeout=row.interrupt_after)
                notes.append(f"ended before {row.interrupt_after} s")
            except subprocess.TimeoutExpired:
                p.send_signal(signal.SIGINT)
            timeout -= row.interrupt_after
        try:
            out, err = p.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            return None, b"", b"", notes + [
                f"still running after {row.timeout} s"]
        err = err or b""
        if screen is not None:
            err = read_screen(screen)
        if row.inject_path is not None:
            err = without_path_notes(err)
        return p.returncode, out or b"", err, notes
    finally:
        for fd in parent_closes + unread:
            os.close(fd)
        if writer is not None:
            os.close(writer)


def read_screen(master):
    """What a pseudo terminal's screen got, once nothing holds its other
    end open any more."""
    got = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # EIO: read to the end.
            return got
        if not chunk:
            return got
        got += chunk


def standard_descriptors_opened(trace, ziri):
    """What the trace shows of files the run opened as descriptor 0, 1 or 2,
    from the installation of its handlers on."""
    opened = []
    executed = started = False  # ziri is running; its handlers are in.
    seen = 0
    with open(trace, encoding="latin-1") as f:
        for line in f:
            m = TRACE_LINE.match(line)
            if not m:
                continue
            name, args, result = m.groups()
            if not executed:
                executed = name == "execve" and args.startswith(f'"{ziri}"')
                continue
            if not started:
                started = handlers_installed(name, args)
                continue
            if name in ("openat", "open"):
                seen += 1
                if result in ("0", "1", "2"):
                    opened.append(f"{args.split(',')[1].strip()} as {result}")
    if not started or seen == 0:
        return ["the trace shows no opened file after the handlers"]
    return [f"opened {what}" for what in opened]


def run_row(ziri, row, top):
    try:
        return run_row_set_up(ziri, row, top)
    finally:
        undo_setup(row.setup)


def check_cause(row, top, report, cause):
    """What is wrong with the line after a report: it must be one line
    "ziri: STEP (NAME): CAUSE" with the step of the report's location, no
    control byte in the name, and no path that another user's link led to."""
    parts = cause_parts(report, cause)
    if isinstance(parts, str):
        return [parts]
    name, _ = parts
    diffs = []
    if row.cause is not None and cause != row.cause:
        diffs.append(f"the cause line is {cause!r}, expected {row.cause!r}")
    if any(c < 0x20 or c == 0x7f for c in name) or len(name) > 800:
        diffs.append(f"the cause line shows the name {name[:80]!r}")
    for item in row.setup:
        if isinstance(item, Symlink) and item.by is not None:
            hidden = os.path.join(top, item.target).encode()
            if hidden in cause:
                diffs.append(f"the cause line shows {hidden!r}, where "
                             f"another user's link leads")
    return diffs


def make_setup(setup, top):
    """Makes the items of `setup` in `top`; returns the inode of each that
    is still there (a later item may have moved one away)."""
    for item in setup:
        item.make(top)
    return {item.path: os.lstat(os.path.join(top, item.path)).st_ino
            for item in setup
            if os.path.lexists(os.path.join(top, item.path))}


def undo_setup(setup):
    """Lets go of what the items of a setup hold (descriptors, processes,
    mounts)."""
    for item in setup:
        if hasattr(item, "undo"):
            item.undo()


def traced_pid(p):
    """The pid of the process that strace (process `p`) started."""
    with open(f"/proc/{p.pid}/task/{p.pid}/children") as f:
        return int(f.read().split()[0])


def run_row_set_up(ziri, row, top):
    inodes = make_setup(row.setup, top)
    trace = os.path.join(top, "trace")
    diffs = []
    for n in range(row.runs):
        label = f"run {n + 1}: " if row.runs > 1 else ""
        status, out, err, notes = run_once(ziri, row, top, trace, inodes)
        diffs += [label + note for note in notes]
        report, cause = split_report(err)
        if report != err:
            diffs += [label + d for d in check_cause(row, top, report, cause)]
        if isinstance(row.status, Reported):
            expected = f"\nError {status} at pgm-ctr: {row.status.location}\n"
            if status is None or status <= 0 or status == 130:
                diffs.append(f"{label}{describe(status)}, expected a failed "
                             f"write reported at {row.status.location}")
            elif report != expected.encode():
                diffs.append(f"{label}standard error {err!r}, expected "
                             f"{expected!r} and the line of its cause")
        else:
            if as_shell_shows(status) != row.status:
                diffs.append(f"{label}{describe(status)}, expected "
                             f"{row.status}")
            if row.stderr is not None and report != row.stderr:
                diffs.append(f"{label}standard error {err!r}, expected "
                             f"{row.stderr!r}"
                             + (" and the line of its cause" if row.stderr
                                else ""))
            elif (row.stderr and split_report(row.stderr)[1] is not None
                  and cause is None):
                diffs.append(f"{label}no line of the cause after the report")
        if row.stdout == "capture" and out:
            diffs.append(f"{label}standard output {out[:80]!r}")
        if row.closed_standard:
            diffs += [label + d for d in standard_descriptors_opened(trace,
                                                                      ziri)]
        for expectation in row.after:
            diffs += [label + d for d in expectation.check(top, inodes)]
    return diffs


def refused(cmd, **kwargs):
    """Why `cmd` cannot run here (None when it ends with status 0)."""
    if shutil.which(cmd[0]) is None:
        return f"{cmd[0]} is not installed"
    result = subprocess.run(cmd, capture_output=True, timeout=10, **kwargs)
    if result.returncode != 0:
        return (f"{' '.join(cmd)} fails here: "
                f"{result.stderr.decode(errors='replace').strip()[:100]}")
    return None


def untyped_fs_refused(root):
    """Why no file system whose listings give no entry types can be mounted
    here (None when one can)."""
    if shutil.which("mkfs.ext4") is None:
        return "mkfs.ext4 is not installed"
    mount_point = os.path.join(root, "untyped-probe")
    try:
        mount_untyped_fs(mount_point + ".img", mount_point)
    except subprocess.CalledProcessError as e:
        return (f"no ext4 image without entry types can be mounted here: "
                f"{e.stderr.decode(errors='replace').strip()[:100]}")
    except OSError as e:
        return f"no ext4 image without entry types can be made here ({e})"
    subprocess.run(["umount", mount_point], check=True)
    os.rmdir(mount_point)
    os.unlink(mount_point + ".img")
    return None


def overlay_refused(root):
    """Why an overlay cannot be mounted in a mount namespace here, or None."""
    base = tempfile.mkdtemp(prefix="overlay-probe-", dir=root)
    try:
        for d in ("lower", "upper", "work", "merged"):
            os.mkdir(os.path.join(base, d))
        return refused(in_mount_namespace(overlay_mount(base)) + ["true"])
    finally:
        shutil.rmtree(base, ignore_errors=True)


def append_only_refused(root):
    """Why a directory cannot be made append-only here, or None."""
    probe = tempfile.mkdtemp(prefix="append-probe-", dir=root)
    try:
        why = refused(["chattr", "+a", probe])
        subprocess.run(["chattr", "-a", probe], capture_output=True)
        return why
    finally:
        os.rmdir(probe)


def exchange_refused(root):
    """Why two names cannot be exchanged here (None when they can)."""
    exchange = exchanger()
    if exchange is None:
        return (f"no renameat2 in the C library and its system call number "
                f"on {platform.machine()} is not known here")
    a, b = os.path.join(root, "exchange-a"), os.path.join(root, "exchange-b")
    os.mkdir(a)
    os.symlink(a, b)
    try:
        exchange(a, b)
    except OSError as e:
        return f"renameat2 with RENAME_EXCHANGE fails here ({e.strerror})"
    finally:
        os.rmdir(b)
        os.unlink(a)
    return None


def available(ziri):
    """What the rows may need, each with why it is missing (or None)."""
    root = os.path.dirname(ziri)
    missing = dict.fromkeys(need for needs in GROUPS.values()
                            for need in needs)
    if os.geteuid() != 0:
        for need in ("other user", "another user's namespace", "pid namespace",
                     "overlay", "append-only directories",
                     "dropped capabilities", "user namespace",
                     "mount namespace", "untyped listing"):
            missing[need] = "needs root"
    else:
        missing["other user"] = refused(SETPRIV + [ziri, "--version"])
        missing["pid namespace"] = refused(["unshare", "--pid", "--fork",
                                            ziri, "--version"], env=ENV)
        missing["dropped capabilities"] = refused(
            ["setpriv", "--bounding-set=-chown,-fowner", ziri, "--version"],
            env=ENV)
        missing["user namespace"] = refused(["unshare", "-Ur", ziri,
                                             "--version"], env=ENV)
        missing["another user's namespace"] = refused(
            setpriv_as(OTHER2) + ["unshare", "-Ur", ziri, "--version"],
            env=ENV)
        missing["mount namespace"] = refused(
            ["unshare", "--mount", "--propagation", "private", "chroot", "/",
             ziri, "--version"], env=ENV)
        missing["untyped listing"] = untyped_fs_refused(root)
        missing["overlay"] = overlay_refused(root)
        missing["append-only directories"] = append_only_refused(root)
    missing["strace"] = refused(["strace", "-qq", "-o", os.devnull, ziri,
                                 "--version"], env=ENV)
    missing["exchange"] = exchange_refused(root)
    probe = os.path.join(root, "lease-probe")
    fd = os.open(probe, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o644)
    try:
        fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)
    except OSError as e:
        missing["lease"] = f"no write lease here ({e.strerror})"
    finally:
        os.close(fd)
        os.unlink(probe)
    return missing


def make_writable(root):
    for path, dirs, _ in os.walk(root):
        for d in dirs:
            p = os.path.join(path, d)
            if not os.path.islink(p):
                os.chmod(p, 0o755)


def main():
    args = sys.argv[1:]
    if args == ["--groups"]:
        for group in GROUPS:
            print(group + " serial" * (group in SERIAL_GROUPS))
        return 0
    group = None
    if len(args) == 3 and args[0] == "--needs" and args[1] in GROUPS:
        group = args[1]
        args = args[2:]
    if len(args) != 1:
        print(__doc__)
        return 2
    rows = [row for row in ROWS if group in (None, row.needs)]
    root = tempfile.mkdtemp(prefix="ziri-hostile-")
    try:
        # Another user must reach the rows' files and the binary.
        os.chmod(root, 0o755)
        ziri = os.path.join(root, "ziri")
        shutil.copy(args[0], ziri)
        os.chmod(ziri, 0o755)
        missing = available(ziri)
        failed = skipped = 0
        for i, row in enumerate(rows):
            why = next((missing[n] for n in GROUPS[row.needs] if missing[n]),
                       None)
            if why:
                print(f"SKIP {row.name}: {why}")
                skipped += 1
                continue
            top = os.path.join(root, f"row{i}")
            os.mkdir(top)
            os.chmod(top, 0o755)
            diffs = row.run(ziri, top)
            if diffs:
                failed += 1
                print(f"FAIL {row.name}: " + "; ".join(diffs))
    finally:
        make_writable(root)
        shutil.rmtree(root)
    ran = len(rows) - skipped
    print(f"{len(rows)} hostile rows{f' in group {group}' if group else ''}: "
          f"{ran - failed} passed, {failed} failed, {skipped} skipped")
    if failed:
        return 1
    return SKIP if ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
