# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""The fixtures of the hostile rows (see harness): what they put on disk,
how they wrap the command, which stream they take, what they do during the
run, and what they check afterwards. Paths are relative to the row's
directory; symbolic link targets are made absolute unless asked
otherwise."""
import dataclasses
import os
import pty
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time

from . import system
from .harness import (ACL, APPEND_ONLY, CAPS, LEASE, MOUNT_NS, OTHER_USER,
                      OTHERS_NS, OVERLAY, OWNER, PID_NS, SECOND_NAMES, STRACE,
                      UNTYPED, USER_NS, Fixture, make_setup, make_writable,
                      undo_setup)
from .system import ENV


def owner_needs(*ids):
    """Giving a file to another id takes root."""
    return (OWNER,) if any(i is not None for i in ids) else ()


def made_by_needs(by):
    """Acting as another user takes root and setpriv."""
    return (OTHER_USER,) if by is not None else ()


def own(path, uid, mode, gid=None):
    """Gives `path` to user `uid` (unless None) and group `gid` (the same as
    `uid` unless given), then `mode`: the change of owner would clear set-id
    bits."""
    if gid is None:
        gid = uid
    if uid is not None or gid is not None:
        os.chown(path, -1 if uid is None else uid, -1 if gid is None else gid)
    os.chmod(path, mode)


# Files on disk.

class Owned(Fixture):
    """Something created at `path`, then given to `uid` and `gid` (where
    given) with `mode`."""

    @property
    def needs(self):
        return owner_needs(self.uid, self.gid)

    def make(self, top):
        p = os.path.join(top, self.path)
        self.create(p)
        own(p, self.uid, self.mode, self.gid)


@dataclasses.dataclass
class Dir(Owned):
    path: str
    mode: int = 0o755
    uid: int = None
    gid: int = None

    def create(self, p):
        os.mkdir(p)


@dataclasses.dataclass
class File(Owned):
    path: str
    data: bytes
    mode: int = 0o644
    uid: int = None
    gid: int = None

    def create(self, p):
        with open(p, "wb") as f:
            f.write(self.data)


@dataclasses.dataclass
class Symlink(Fixture):
    path: str
    target: str
    by: int = None  # Made by that user.
    relative: bool = False  # The target relative to the link's directory.

    @property
    def needs(self):
        return made_by_needs(self.by)

    def make(self, top):
        p = os.path.join(top, self.path)
        target = os.path.join(top, self.target)
        if self.relative:
            target = os.path.relpath(target, os.path.dirname(p))
        system.made_by(self.by, lambda: os.symlink(target, p))

    def hidden(self, top):
        return [os.path.join(top, self.target)] if self.by is not None else []


@dataclasses.dataclass
class HardLink(Fixture):
    """A second name for `existing` (a symbolic link itself, not what it
    points at)."""
    path: str
    existing: str
    by: int = None  # Made by that user.

    @property
    def needs(self):
        return made_by_needs(self.by)

    def make(self, top):
        existing = os.path.join(top, self.existing)
        p = os.path.join(top, self.path)
        system.made_by(self.by, lambda: os.link(existing, p,
                                                follow_symlinks=False))


@dataclasses.dataclass
class PlantedName(HardLink):
    """A second name that another user could have given `existing` while
    hard links were unprotected (fs.protected_hardlinks 0), or that dates
    from before they were protected: root plants it, which leaves the same
    on disk, and no test changes the setting."""
    needs = (SECOND_NAMES,)


@dataclasses.dataclass
class Renamed(Fixture):
    """`source` moved onto `path` (mv), by another user where given."""
    path: str
    source: str
    by: int = None

    @property
    def needs(self):
        return made_by_needs(self.by)

    def make(self, top):
        system.made_by(self.by, lambda: os.rename(
            os.path.join(top, self.source), os.path.join(top, self.path)))


@dataclasses.dataclass
class Fifo(Fixture):
    path: str
    mode: int = 0o644

    def make(self, top):
        os.mkfifo(os.path.join(top, self.path))
        os.chmod(os.path.join(top, self.path), self.mode)


@dataclasses.dataclass
class FifoWithReader(Fixture):
    """A FIFO with a reader that never reads; as a check, whatever reached
    the reader must be nothing."""
    path: str
    mode: int = 0o600
    reader: int = None

    def make(self, top):
        Fifo(self.path, self.mode).make(top)
        self.reader = os.open(os.path.join(top, self.path),
                              os.O_RDONLY | os.O_NONBLOCK)

    def check(self, run):
        try:
            got = os.read(self.reader, 4096)
        except BlockingIOError:
            got = b""
        return [f"the reader of {self.path} got {got[:40]!r}"] if got else []

    def undo(self):
        os.close(self.reader)


@dataclasses.dataclass
class Device(Fixture):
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
# Holds a lock (flock) on a file, shared or exclusive, for 60 s; says so
# with an empty line once it holds it.
LOCK_HOLDER = """
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.flock(fd, fcntl.LOCK_SH if sys.argv[2] == "shared" else fcntl.LOCK_EX)
print(flush=True)
time.sleep(60)
"""


def start_holder(what, script, *args, user=None):
    """Starts the Python `script` with `args` (as `user`, where given) and
    returns it once it says (with an empty line) that it holds `what`;
    raises if it does not."""
    holder = subprocess.Popen(
        ([] if user is None else system.setpriv_as(user))
        + [sys.executable, "-c", script, *args],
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
class Leased(Fixture):
    """An existing file under another process's write lease, which it
    gives up when the lease is broken (an open waits for that), or with
    `keep` only when the system's lease-break time has run out."""
    path: str
    keep: bool = False
    holder: subprocess.Popen = None
    needs = (LEASE,)

    def make(self, top):
        self.holder = start_holder(
            f"write lease on {self.path}", LEASE_HOLDER,
            os.path.join(top, self.path), *["keep"] * self.keep)

    def undo(self):
        stop_holder(self.holder)


@dataclasses.dataclass
class Locked(Fixture):
    """An existing file that another process holds locked (flock)."""
    path: str
    shared: bool = False
    holder: subprocess.Popen = None
    by: int = None  # The holder runs as this user.

    @property
    def needs(self):
        return made_by_needs(self.by)

    def make(self, top):
        kind = "shared" if self.shared else "exclusive"
        self.holder = start_holder(f"{kind} lock on {self.path}", LOCK_HOLDER,
                                   os.path.join(top, self.path), kind,
                                   user=self.by)

    def undo(self):
        stop_holder(self.holder)


@dataclasses.dataclass
class FullFifo(Fixture):
    """A FIFO whose reader lets the pipe fill up and starts reading only
    `delay` seconds later; as a check, what reached the reader after the
    filling must be `expected`."""
    path: str
    expected: bytes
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
        want = self.filled + len(self.expected)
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

    def check(self, run):
        self.drainer.join()
        filling, rest = self.got[:self.filled], self.got[self.filled:]
        if filling != b"f" * self.filled:
            return [f"the reader of {self.path} lost some of the filling"]
        return [] if rest == self.expected else [
            f"the reader of {self.path} got {rest[:40]!r} after the filling"]

    def undo(self):
        self.drainer.join()
        os.close(self.reader)


@dataclasses.dataclass
class LinkChain(Fixture):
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
class UntypedFs(Fixture):
    """An ext4 file system whose listings give no entry types (made without
    its filetype feature), in an image beside `path`, mounted at `path`
    through a loop device until the row ends, in the harness's own mount
    namespace."""
    path: str
    mount_point: str = None
    needs = (UNTYPED,)

    def make(self, top):
        mount_point = os.path.join(top, self.path)
        system.mount_untyped_fs(mount_point + ".img", mount_point)
        self.mount_point = mount_point

    def undo(self):
        if self.mount_point:
            subprocess.run(["umount", self.mount_point], check=True)
            self.mount_point = None


@dataclasses.dataclass
class AppendOnly(Fixture):
    """A directory of the row made append-only (chattr +a), and made
    ordinary again when the row ends, whatever happened."""
    path: str
    made: list = dataclasses.field(default_factory=list)
    needs = (APPEND_ONLY,)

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
class DeepLinks(Fixture):
    """deep/ with 24 levels of 200-byte names (4,824 bytes, more than one
    path may hold), and two relative links of about 2,400 bytes: work/L1
    to level 12, and L2 there to level 24."""
    path: str = "deep"
    top: str = None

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

    def undo(self):
        # Longer than a path may be: removed one held directory at a time.
        shutil.rmtree(os.path.join(self.top, "deep"))


# Command wrappers, from the outside in.

@dataclasses.dataclass
class CapsDropped(Fixture):
    """Root without these capabilities (setpriv --bounding-set)."""
    caps: str  # "chown", "fowner", ...
    stage = "root"
    needs = (CAPS,)

    def wrapper(self, run):
        return ["setpriv", f"--bounding-set=-{self.caps}"]


class RootUserNamespace(Fixture):
    """Root in a user namespace of its own (unshare -Ur), which maps no
    other user."""
    stage = "root"
    needs = (USER_NS,)

    def wrapper(self, run):
        return ["unshare", "-Ur"]


class PidNamespace(Fixture):
    """A pid namespace of the run's own: it is process 1 there."""
    stage = "root"
    needs = (PID_NS,)

    def wrapper(self, run):
        return ["unshare", "--pid", "--fork"]


class Nohup(Fixture):
    """Started under nohup: SIGHUP ignored from the start."""
    stage = "root"

    def wrapper(self, run):
        return ["nohup"]


class Mounted(Fixture):
    """A mount namespace of the run's own, private, where the shell
    commands `mounts` have run (paths relative to the run's directory):
    nothing is mounted outside it."""
    stage = "root"
    needs = (MOUNT_NS,)

    def __init__(self, *mounts):
        self.mounts = mounts

    def wrapper(self, run):
        return system.in_mount_namespace(*self.mounts)


class OverlayMounted(Mounted):
    """The overlay of `base`/lower and `base`/upper on `base`/merged, in a
    mount namespace of the run's own (no index, as a container's root,
    unless `index`)."""
    needs = (OVERLAY,)

    def __init__(self, base, index=False):
        super().__init__(system.overlay_mount(base, index))


@dataclasses.dataclass
class AsUser(Fixture):
    """Run as user and group `uid` with the supplementary groups `groups`
    (none without them), through setpriv: no account needed."""
    uid: int
    groups: tuple = ()
    stage = "user"
    needs = (OTHER_USER,)

    def wrapper(self, run):
        # A strace inside writes its trace as that user.
        with open(run.trace, "a"):
            pass
        os.chown(run.trace, self.uid, self.uid)
        return system.setpriv_as(self.uid, self.groups)


class OwnUserNamespace(Fixture):
    """A user namespace that the row's user makes (unshare -Ur), as a
    rootless container is."""
    stage = "userns"
    needs = (OTHERS_NS,)

    def wrapper(self, run):
        return ["unshare", "-Ur"]


@dataclasses.dataclass(frozen=True)
class CallHolding:
    """The first call whose arguments hold `text`, as a row's n-th call."""
    text: str


_calls_holding = {}


def nth_call_holding(ziri, row, call, text, top):
    """The n for which the n-th `call` after the handlers are installed is
    the first whose arguments hold `text`, seen in a traced run of the row's
    command on a copy of its setup made for this beside `top`."""
    key = (ziri, call, text, repr(row.setup), tuple(row.args), row.cwd)
    if key not in _calls_holding:
        probe = top + ".probe"
        os.mkdir(probe)
        os.chmod(probe, 0o755)
        try:
            make_setup(row.fixtures, probe)
            trace = os.path.join(probe, "trace")
            subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e",
                            f"trace={call},rt_sigaction", ziri] + row.args,
                           cwd=os.path.join(probe, row.cwd),
                           stdin=subprocess.DEVNULL, capture_output=True,
                           env=ENV, timeout=10)
            _calls_holding[key] = system.calls_in_trace(trace, call, text)
        finally:
            undo_setup(row.fixtures)
            make_writable(probe)
            shutil.rmtree(probe)
    return _calls_holding[key]


@dataclasses.dataclass
class Inject(Fixture):
    """Every `call` fails with `err`, from the installation of the handlers
    on, or only the `nth` from there; `nth` may be CallHolding(text), the
    first such call whose arguments hold the text. "signal=N" for `err`
    sends signal N at the call instead. With `path` (as the run names it)
    only the calls that name it count, from the start of the run."""
    call: str
    err: str
    nth: object = None
    path: str = None
    needs = (STRACE,)

    def __post_init__(self):
        self.strace_actions = (self.call,)
        self.counts_from_handlers = self.path is None
        # Relative, as the run names it: strace matches the call's own text
        # (and says on standard error where it leads).
        self.paths = (self.path,) if self.path else ()
        self.traced = () if self.path else None

    def strace_args(self, run, row):
        first = 1
        if self.counts_from_handlers:
            first += system.calls_before_handlers(run.ziri, self.call)
        nth = self.nth
        if isinstance(nth, CallHolding):
            nth = nth_call_holding(run.ziri, row, self.call, nth.text,
                                   run.top)
        action = (self.err if self.err.startswith("signal=")
                  else f"error={self.err}")
        when = f"{first + nth - 1}" if nth else f"{first}+"
        return ["-e", f"inject={self.call}:{action}:when={when}"]


# The calls a run is held at, and for how long (microseconds).
HOLD = 300000
# The hold of a signal run's write: the run is found held and signalled
# within it even on a busy machine, many runs side by side.
SIGNAL_HOLD = 1000000


@dataclasses.dataclass
class SignalAtWrite(Fixture):
    """Another process sends `sig` while strace holds the run at the one
    gathering write of the batch."""
    sig: int
    strace_actions = ("writev",)
    counts_from_handlers = True
    needs = (STRACE,)

    def strace_args(self, run, row):
        when = system.calls_before_handlers(run.ziri, "writev") + 1
        return ["-e", f"inject=writev:delay_enter={SIGNAL_HOLD}:when={when}"]

    def during(self, run):
        before = system.calls_before_handlers(run.ziri, "writev")
        if system.wait_for_hold(run.process, run.trace, "writev", 0,
                                before) is None:
            run.notes.append("never held at the batch's write, so the "
                             "signal was not sent")
        else:
            os.kill(system.traced_pid(run.process), self.sig)


@dataclasses.dataclass
class HeldAt(Fixture):
    """The run held by strace at the entry of its first `call` (the first
    one that names `path`, where given) while `act(top, pid)` changes
    something beneath it, a file put in another's place or a signal sent."""
    call: str
    act: object
    path: str = None
    needs = (STRACE,)

    def __post_init__(self):
        self.strace_actions = (self.call,)
        self.traced = (self.call,)
        self.paths = (self.path,) if self.path else ()
        self.counts_from_handlers = self.path is None

    def strace_args(self, run, row):
        when = 1 if self.path else 1 + system.calls_before_handlers(
            run.ziri, self.call)
        return ["-e", f"inject={self.call}:delay_enter={HOLD}:when={when}"]

    def during(self, run):
        if system.wait_for_hold(run.process, run.trace, self.call, 0) is None:
            run.notes.append(f"the run was never held at {self.call}, so "
                             f"nothing was changed beneath it")
        else:
            self.act(run.top, system.traced_pid(run.process))


def put_in_place(source, target):
    """An act: another file, `source`, renamed over `target`."""
    def act(top, pid):
        os.rename(os.path.join(top, source), os.path.join(top, target))
    return act


def put_in_place_in_its_namespace(source, target):
    """An act: `source` renamed over `target` in the mount namespace of the
    run (what is mounted there alone)."""
    def act(top, pid):
        subprocess.run(["nsenter", "-t", str(pid), "-m", "mv",
                        os.path.join(top, source), os.path.join(top, target)],
                       check=True, env=system.ENV)
    return act


def send(sig):
    """An act: signal `sig` sent to the run."""
    def act(top, pid):
        os.kill(pid, sig)
    return act


def removed(path):
    """An act: `path` removed, as its owner may remove it meanwhile."""
    def act(top, pid):
        os.unlink(os.path.join(top, path))
    return act


HELD_CALLS = ("linkat", "?rename", "?renameat", "?renameat2")


@dataclasses.dataclass
class SwapsAtHolds(Fixture):
    """The run held by strace at each linkat and rename, while another user
    swaps `a` and `b` (paths in the row's directory) at the calls of
    `swap_at`, in that order."""
    a: str
    b: str
    swap_at: tuple
    uid: int
    strace_actions = HELD_CALLS
    traced = HELD_CALLS
    needs = (STRACE, OTHER_USER)

    def strace_args(self, run, row):
        return ["-e", f"inject={','.join(HELD_CALLS)}:delay_enter={HOLD}"]

    def during(self, run):
        seen = 0
        for call in self.swap_at:
            seen = system.wait_for_hold(run.process, run.trace, call, seen)
            if seen is None:
                run.notes.append(f"the run was never held at {call}, so the "
                                 f"swap there was not tried")
                return
            swap_names(run.top, self.a, self.b, self.uid)


def swap_names(top, a, b, uid):
    """`a` and `b` change places, as their owner `uid` does it."""
    a, b = os.path.join(top, a), os.path.join(top, b)
    t = os.path.join(os.path.dirname(a), "t")

    def swap():
        os.rename(a, t)
        os.rename(b, a)
        os.rename(t, b)
    system.as_user(uid, swap)


# The standard streams: a fixture may take one (or, closing them, all).

def pipe_without_reader(run):
    r, w = os.pipe()
    os.close(r)
    run.parent_closes.append(w)
    return w


class StdoutFull(Fixture):
    """Standard output is /dev/full."""
    streams = ("stdout",)

    def stream(self, run):
        fd = os.open("/dev/full", os.O_WRONLY)
        run.parent_closes.append(fd)
        return {"stdout": fd}


class StdoutGone(Fixture):
    """Standard output is a pipe whose reader has gone."""
    streams = ("stdout",)

    def stream(self, run):
        return {"stdout": pipe_without_reader(run)}


class StdoutClosed(Fixture):
    """Standard output is closed."""
    streams = ("stdout",)

    def stream(self, run):
        return {"stdout": subprocess.DEVNULL}

    def child(self):
        os.close(1)


class StderrGone(Fixture):
    """Standard error is a pipe whose reader has gone: not looked at."""
    streams = ("stderr",)

    def stream(self, run):
        return {"stderr": pipe_without_reader(run)}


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


@dataclasses.dataclass
class StderrStalled(Fixture):
    """Standard error is a full pipe that is never read: once the run
    blocks writing to it, `while_stalled` must hold, then SIGTERM is
    sent."""
    while_stalled: list
    streams = ("stderr",)

    def stream(self, run):
        r, w = os.pipe()
        run.held.append(r)
        run.parent_closes.append(w)
        os.set_blocking(w, False)
        try:
            while True:
                os.write(w, b"x" * 65536)
        except BlockingIOError:
            pass
        os.set_blocking(w, True)
        return {"stderr": w}

    def during(self, run):
        p = run.process
        deadline = time.monotonic() + run.timeout
        pid = None
        while (p.poll() is None and time.monotonic() < deadline
               and not (pid := blocked_writing_report(p, run.traced))):
            time.sleep(0.01)
        if pid:
            for expectation in self.while_stalled:
                run.notes += [f"while the report stalls: {d}"
                              for d in expectation.check(run)]
            os.kill(pid, signal.SIGTERM)
        else:
            run.notes.append("never blocked writing its report")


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


class StderrTerminal(Fixture):
    """Standard error is a pseudo terminal: what reached its screen stands
    for standard error."""
    streams = ("stderr",)

    def stream(self, run):
        self.screen, terminal = pty.openpty()
        run.held.append(self.screen)
        run.parent_closes.append(terminal)
        return {"stderr": terminal}

    def output(self, run, err):
        return read_screen(self.screen)


def standard_descriptors_opened(trace, ziri):
    """What the trace shows of files the run opened as descriptor 0, 1 or 2,
    from the installation of its handlers on."""
    opened = []
    executed = started = False  # ziri is running; its handlers are in.
    seen = 0
    with open(trace, encoding="latin-1") as f:
        for line in f:
            m = system.TRACE_LINE.match(line)
            if not m:
                continue
            name, args, result = m.groups()
            if not executed:
                executed = name == "execve" and args.startswith(f'"{ziri}"')
                continue
            if not started:
                started = system.handlers_installed(name, args)
                continue
            if name in ("openat", "open"):
                seen += 1
                if result in ("0", "1", "2"):
                    opened.append(f"{args.split(',')[1].strip()} as {result}")
    if not started or seen == 0:
        return ["the trace shows no opened file after the handlers"]
    return [f"opened {what}" for what in opened]


class ClosedStandard(Fixture):
    """Descriptors 0, 1 and 2 closed (by a shell just before ziri); as a
    check, the trace must show that the run opens no file as one of
    them."""
    streams = ("stdin", "stdout", "stderr")
    stage = "streams"
    traced = ("execve", "openat", "open", "rt_sigaction")
    needs = (STRACE,)

    def wrapper(self, run):
        return ["sh", "-c", 'exec "$@" <&- >&- 2>&-', "sh"]

    def check(self, run):
        return standard_descriptors_opened(run.trace, run.ziri)


# What the run starts with.

@dataclasses.dataclass
class Umask(Fixture):
    mask: int

    def start(self, run):
        run.umask = self.mask


@dataclasses.dataclass
class FileSizeLimit(Fixture):
    """RLIMIT_FSIZE at `limit` bytes."""
    limit: int

    def child(self):
        hard = resource.getrlimit(resource.RLIMIT_FSIZE)[1]
        resource.setrlimit(resource.RLIMIT_FSIZE, (self.limit, hard))


@dataclasses.dataclass
class Ignored(Fixture):
    """A signal ignored from the start (SIGINT in a background job)."""
    sig: int

    def child(self):
        signal.signal(self.sig, signal.SIG_IGN)


# What happens during the run.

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


@dataclasses.dataclass
class FifoWriter(Fixture):
    """A writer on the FIFO `path` sends `data`, then stays open and
    silent; with `interrupt`, SIGINT is sent once the run blocks reading
    it, and the writer then sends `after` (where given)."""
    path: str
    data: bytes = b""
    interrupt: bool = False
    after: bytes = None

    def start(self, run):
        # Read-write: a FIFO opened so never blocks, and this end is a
        # writer that never writes (more).
        self.writer = os.open(os.path.join(run.top, self.path), os.O_RDWR)
        run.held.append(self.writer)
        os.write(self.writer, self.data)

    def during(self, run):
        if not self.interrupt:
            return
        p = run.process
        fifo = os.path.join(run.top, self.path)
        deadline = time.monotonic() + run.timeout
        while (p.poll() is None and not blocked_reading(p.pid, fifo)
               and time.monotonic() < deadline):
            time.sleep(0.01)
        if p.poll() is None:
            p.send_signal(signal.SIGINT)
            if self.after is not None:
                time.sleep(0.2)
                os.write(self.writer, self.after)
        else:
            run.notes.append("ended before it blocked reading the FIFO")


@dataclasses.dataclass
class InterruptAfter(Fixture):
    """SIGINT this many seconds after the start; the row's timeout counts
    from the start."""
    seconds: float

    def during(self, run):
        try:
            run.process.wait(timeout=self.seconds)
            run.notes.append(f"ended before {self.seconds} s")
        except subprocess.TimeoutExpired:
            run.process.send_signal(signal.SIGINT)
        run.timeout -= self.seconds


# What a row expects afterwards. Each check returns what differed.

@dataclasses.dataclass
class Holds(Fixture):
    """A regular file with these bytes (and owner, mode, inode if given)."""
    path: str
    data: bytes
    mode: int = None
    uid: int = None
    same_inode: bool = False  # The inode it had after the setup.
    gid: int = None
    new_inode: bool = False  # Not the inode it had after the setup.

    def check(self, run):
        p = os.path.join(run.top, self.path)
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
        if self.same_inode and st.st_ino != run.inodes.get(self.path):
            diffs.append(f"{self.path} is a new file (the inode changed)")
        if self.new_inode and st.st_ino == run.inodes.get(self.path):
            diffs.append(f"{self.path} was written in place, not replaced")
        return diffs


@dataclasses.dataclass
class LinksTo(Fixture):
    """A symbolic link, still pointing where the setup made it point."""
    path: str
    target: str

    def check(self, run):
        p = os.path.join(run.top, self.path)
        if not os.path.islink(p):
            return [f"{self.path} is no symbolic link any more"]
        if os.readlink(p) != os.path.join(run.top, self.target):
            return [f"{self.path} points at {os.readlink(p)}"]
        return []


def some(names, most=4):
    """A list of names for a message, cut after the first `most`."""
    shown = ", ".join(names[:most])
    return shown + (f" and {len(names) - most} more"
                    if len(names) > most else "")


@dataclasses.dataclass
class Lists(Fixture):
    """A directory with exactly these entries."""
    path: str
    names: list

    def check(self, run):
        names = set(os.listdir(os.path.join(run.top, self.path)))
        extra = sorted(names - set(self.names))
        lacking = sorted(set(self.names) - names)
        return ([f"{self.path}/ holds {some(extra)} too"] if extra else []) + (
            [f"{self.path}/ lacks {some(lacking)}"] if lacking else [])


def hidden_files(top):
    """The hidden files of a run (.ziri-*) anywhere below `top`."""
    return [os.path.relpath(os.path.join(path, name), top)
            for path, dirs, files in os.walk(top)
            for name in dirs + files if name.startswith(".ziri-")]


class NoHidden(Fixture):
    """No hidden file of a run anywhere in the row's directory."""

    def check(self, run):
        left = sorted(hidden_files(run.top))
        return [f"{len(left)} hidden files left: {some(left)}"] if left else []


@dataclasses.dataclass
class Calls(Fixture):
    """The run's trace shows `count` calls that match `pattern` (a regular
    expression from the call's name on)."""
    pattern: str
    count: int
    what: str
    needs = (STRACE,)

    def check(self, run):
        with open(run.trace, encoding="latin-1") as f:
            lines = f.read().splitlines()
        seen = sum(1 for line in lines
                   if re.match(r"(?:\d+\s+)?" + self.pattern, line))
        return [] if seen == self.count else [
            f"the trace shows {seen} {self.what}, expected {self.count}"]


@dataclasses.dataclass
class DeepHolds(Fixture):
    """The deepest directory of DeepLinks holds exactly ZIRI.BAT with these
    bytes."""
    data: bytes

    def check(self, run):
        fd = open_deep(run.top, DEEP_LEVELS)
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


@dataclasses.dataclass
class HiddenNamesDiffer(Fixture):
    """The hidden names that the row's runs take, seen in their traces:
    each run takes names of its own, none of which holds its process id."""
    taken: set = dataclasses.field(default_factory=set)
    runs: int = 0
    traced = ("?open", "openat", "linkat", "?rename", "?renameat",
              "?renameat2", "?unlink", "unlinkat")
    needs = (STRACE,)

    def check(self, run):
        self.runs += 1
        with open(run.trace, encoding="latin-1") as f:
            text = f.read()
        pid = re.match(r"\d+", text).group()
        names = set(re.findall(r'\.ziri-[^"/]*', text))
        diffs = [] if names else ["the run took no hidden name"]
        for name in sorted(names):
            if re.search(rf"(?<!\d){pid}(?!\d)", name):
                diffs.append(f"hidden name {name} holds its process id")
            if name in self.taken:
                diffs.append(f"hidden name {name} again")
        self.taken |= names
        return diffs


# Access ACLs, in setfacl's short form: "u::rw-,u:60002:rw-,g::r--,...".

ACL_ATTRIBUTE = "system.posix_acl_access"
ACL_TAGS = {"u": "user", "g": "group", "m": "mask", "o": "other"}


def acl_lines(entries):
    """The lines getfacl -n -E shows for `entries`, sorted."""
    lines = []
    for entry in entries.split(","):
        tag, rest = entry.split(":", 1)
        lines.append(f"{ACL_TAGS.get(tag, tag)}:{rest}")
    return sorted(lines)


@dataclasses.dataclass
class Acl(Fixture):
    """`path` given the access ACL `entries` by root (setfacl --set where
    they hold the owner's entry, else -m, which adds to what is there and
    recalculates the mask)."""
    path: str
    entries: str
    needs = (ACL,)

    def make(self, top):
        how = "--set" if self.entries.startswith("u::") else "-m"
        subprocess.run(["setfacl", how, self.entries,
                        os.path.join(top, self.path)], check=True)


@dataclasses.dataclass
class HasAcl(Fixture):
    """`path` has exactly the access ACL `entries`; None: none at all."""
    path: str
    entries: str = None
    needs = (ACL,)

    def check(self, run):
        p = os.path.join(run.top, self.path)
        if self.entries is None:
            if ACL_ATTRIBUTE in os.listxattr(p, follow_symlinks=False):
                return [f"{self.path} has an access ACL"]
            return []
        shown = subprocess.run(["getfacl", "-n", "-E", "--omit-header", p],
                               capture_output=True, check=True, text=True)
        lines = sorted(line for line in shown.stdout.splitlines() if line)
        if lines != acl_lines(self.entries):
            return [f"{self.path} has the ACL {','.join(lines)}"]
        return []
