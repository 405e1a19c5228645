# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""The harness of the hostile rows.

A row is a name, the command's arguments, the ending it expects (status,
standard error, the cause line) and a list of fixtures. A fixture declares
what it provides, each an attribute or method left None where it provides
nothing:

- `make(top)` and `undo()`: something on disk or held while the row runs
  (a file, a lock holder, a mount), made before the run and let go after;
- a command wrapper at its `stage`, in this fixed order from the outside
  in: "root" (a namespace made as root, a dropped capability, nohup), "user"
  (setpriv as another user), "userns" (a user namespace that user makes),
  then one strace, to which fixtures add only `-e` arguments
  (`strace_args`), the calls they act on (`strace_actions`), calls to trace
  (`traced`) and paths (`paths`), then "streams" (closed descriptors), then
  ziri;
- at most one of the standard streams (`streams`, and `stream(run)` giving
  what the run gets there);
- `start(run)` before the run, `child()` in the child before it executes,
  `during(run)` while it runs (a signal at a call, SIGINT once it blocks on
  a FIFO), `output(run, err)` to read what stands for standard error;
- `check(run)` afterwards: what differed, as a list of strings;
- `needs`: the Needs it takes from the machine.

A row's group (its CTest test) and the reason it is skipped come from the
needs of its fixtures. Two fixtures that claim one stream or one stage, or
two strace actions on one call, are refused when the table loads.
"""
import concurrent.futures
import dataclasses
import fcntl
import os
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

from emulation import take_emulator
from report_lines import REPORT, cause_parts, split_report
from . import system
from .system import ENV

SKIP = 77
OTHER = 60001  # Another user: a plain numeric id, no account made.
OTHER2 = 60002  # A third user, for rows with two other users.
# Who runs the rows: root, or the ordinary user the suite runs as, whose
# files the rows that need no one else make.
RUNNER = os.geteuid()
# The id the kernel shows for an owner it cannot map: nobody. Only the rows
# of the overflow-id rule use it.
NOBODY = 65534


class TableError(Exception):
    """A row whose fixtures cannot go together."""


# What rows take from the machine.

@dataclasses.dataclass(frozen=True, eq=False)
class Need:
    name: str
    tag: str  # Its part of a group's name.
    probe: object  # probe(ziri, scratch): why it is missing, or None.
    root: bool = False  # Only root has it.
    roots: bool = False  # Root's run, changed: the group is root's.
    implies: tuple = ()  # Needs that come with it.
    covers: tuple = ()  # Needs whose part of the group's name it takes.
    own_mount_namespace: bool = False  # The harness must run in one.

    def __repr__(self):
        return f"Need({self.name})"


def refused(cmd, **kwargs):
    """Why `cmd` cannot run here (None when it ends with status 0)."""
    if shutil.which(cmd[0]) is None:
        return f"{cmd[0]} is not installed"
    result = subprocess.run(cmd, capture_output=True, timeout=10, **kwargs)
    if result.returncode != 0:
        return (f"{' '.join(cmd)} fails here: "
                f"{result.stderr.decode(errors='replace').strip()[:100]}")
    return None


def untyped_fs_refused(ziri, scratch):
    if not system.in_own_mount_namespace():
        return ("no mount namespace of the harness's own: "
                + (refused(system.PRIVATE_MOUNT_NAMESPACE + ["true"])
                   or "not entered"))
    if shutil.which("mkfs.ext4") is None:
        return "mkfs.ext4 is not installed"
    mount_point = os.path.join(scratch, "untyped-probe")
    try:
        system.mount_untyped_fs(mount_point + ".img", mount_point)
    except subprocess.CalledProcessError as e:
        return (f"no ext4 image without entry types can be mounted here: "
                f"{e.stderr.decode(errors='replace').strip()[:100]}")
    except OSError as e:
        return f"no ext4 image without entry types can be made here ({e})"
    subprocess.run(["umount", mount_point], check=True)
    os.rmdir(mount_point)
    os.unlink(mount_point + ".img")
    return None


def overlay_refused(ziri, scratch):
    base = tempfile.mkdtemp(prefix="overlay-probe-", dir=scratch)
    try:
        for d in ("lower", "upper", "work", "merged"):
            os.mkdir(os.path.join(base, d))
        return refused(system.in_mount_namespace(system.overlay_mount(base))
                       + ["true"])
    finally:
        shutil.rmtree(base, ignore_errors=True)


def append_only_refused(ziri, scratch):
    probe = tempfile.mkdtemp(prefix="append-probe-", dir=scratch)
    try:
        why = refused(["chattr", "+a", probe])
        subprocess.run(["chattr", "-a", probe], capture_output=True)
        return why
    finally:
        os.rmdir(probe)


def exchange_refused(ziri, scratch):
    exchange = system.exchanger()
    if exchange is None:
        return ("no renameat2 in the C library and its system call number "
                "is not known here")
    a, b = os.path.join(scratch, "exchange-a"), os.path.join(scratch,
                                                             "exchange-b")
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


def lease_refused(ziri, scratch):
    probe = os.path.join(scratch, "lease-probe")
    fd = os.open(probe, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o644)
    os.unlink(probe)
    with os.fdopen(fd) as f:
        try:
            fcntl.fcntl(f, fcntl.F_SETLEASE, fcntl.F_WRLCK)
            return None
        except OSError as e:
            return f"no write lease here ({e.strerror})"


def acl_refused(ziri, scratch):
    """Why no access ACL can be set in the rows' directories here."""
    probe = os.path.join(scratch, "acl-probe")
    with open(probe, "w"):
        pass
    try:
        return refused(["setfacl", "-m", f"u:{OTHER}:r--", probe])
    finally:
        os.unlink(probe)


def runs(*prefix):
    """A probe: the prefix runs `ziri --version`."""
    return lambda ziri, scratch: refused(list(prefix) + [ziri, "--version"],
                                         env=ENV)


# Acting as another user (setpriv), and giving files to other ids (root's
# chown).
OTHER_USER = Need("other user", "other-user",
                  runs(*system.setpriv_as(OTHER)), root=True)
OWNER = Need("files of other users", "other-user", lambda ziri, scratch: None,
             root=True)
STRACE = Need("strace", "strace", runs("strace", "-qq", "-o", os.devnull))
LEASE = Need("lease", "lease", lease_refused)
# A second name that another user could have made while hard links were
# unprotected, planted by root (which leaves the same on disk).
SECOND_NAMES = Need("second names of another user's", "hardlinks",
                    lambda ziri, scratch: None, implies=(OTHER_USER,))
EXCHANGE = Need("exchange", "exchange", exchange_refused)
PID_NS = Need("pid namespace", "pidns",
              runs("unshare", "--pid", "--fork"), root=True)
UNTYPED = Need("untyped listing", "untyped", untyped_fs_refused, root=True,
               own_mount_namespace=True)
CAPS = Need("dropped capabilities", "caps",
            runs("setpriv", "--bounding-set=-chown,-fowner"), root=True,
            roots=True)
USER_NS = Need("user namespace", "userns", runs("unshare", "-Ur"), root=True,
               roots=True)
OTHERS_NS = Need("another user's namespace", "userns",
                 runs(*system.setpriv_as(OTHER2), "unshare", "-Ur"),
                 root=True, implies=(OTHER_USER,))
MOUNT_NS = Need("mount namespace", "mountns",
                runs(*system.PRIVATE_MOUNT_NAMESPACE, "chroot", "/"),
                root=True, roots=True)
OVERLAY = Need("overlay", "overlay", overlay_refused, root=True, roots=True,
               implies=(MOUNT_NS,), covers=(MOUNT_NS,))
APPEND_ONLY = Need("append-only directories", "attributes",
                   append_only_refused, root=True, roots=True)
ACL = Need("access ACLs", "acl", acl_refused)
# In this order a group's name is made of their tags.
NEEDS = (OTHER_USER, OWNER, STRACE, LEASE, SECOND_NAMES, EXCHANGE, PID_NS, UNTYPED,
         CAPS, USER_NS, OTHERS_NS, OVERLAY, APPEND_ONLY, MOUNT_NS, ACL)


def with_implied(needs):
    """`needs` and what they imply, in the order of NEEDS."""
    have = set()
    todo = list(needs)
    while todo:
        need = todo.pop()
        if need not in have:
            have.add(need)
            todo += need.implies
    return tuple(need for need in NEEDS if need in have)


def group_name(needs):
    """The group of rows with these needs: the tags of the needs, the other
    user first. Where root's run is changed (a namespace of root's, a
    dropped capability, a mount, an attribute) and no one acts as another
    user, the group is root's: named by those needs alone, it takes in
    their rows that need strace or files of other users too."""
    covered = {c for need in needs for c in need.covers}
    if OTHER_USER not in needs and any(need.roots for need in needs):
        needs = [need for need in needs if need.roots]
        tags = ["root"]
    else:
        tags = []
    for need in needs:
        if need not in covered and need.tag not in tags:
            tags.append(need.tag)
    return "-".join(tags) or "none"


# A cross build's emulator (its words, empty in a native build) and the
# target's binary that the script the rows run as ziri starts under it; set
# once by main, for the rows that put ziri somewhere else (a new root).
EMULATION = {"words": [], "target": None}

# What a user-mode emulator does not give: strace sees and fails the
# emulator's calls, not the program's.
NOT_UNDER_EMULATION = {
    STRACE: "strace would trace the emulator's calls, not ziri's",
}


class Availability:
    """Why each need is missing here (None when it is not), probed once
    when first asked."""

    def __init__(self, ziri, scratch, emulator=()):
        self.ziri, self.scratch, self.known = ziri, scratch, {}
        self.emulator = emulator

    def missing(self, need):
        if need not in self.known:
            if need.root and os.geteuid() != 0:
                self.known[need] = "needs root"
            elif self.emulator and need in NOT_UNDER_EMULATION:
                self.known[need] = (f"under the emulator {self.emulator[0]}: "
                                    f"{NOT_UNDER_EMULATION[need]}")
            else:
                self.known[need] = need.probe(self.ziri, self.scratch)
        return self.known[need]

    def skip_reason(self, row):
        return next((f"{need.name}: {why}" for need in row.needs
                     if (why := self.missing(need))), None)


# Fixtures.

class Fixture:
    """What a fixture provides; each hook is None where it provides
    nothing (see the module's description)."""
    needs = ()
    stage = None
    streams = ()
    strace_actions = ()
    traced = None
    paths = ()
    counts_from_handlers = False
    make = undo = wrapper = strace_args = stream = start = child = None
    during = output = check = None

    def hidden(self, top):
        """Paths the cause line must not show (where another user's link
        leads)."""
        return ()


STAGES = ("root", "user", "userns", "streams")
STREAMS = ("stdin", "stdout", "stderr")


def refuse_clashes(name, fixtures):
    """Raises TableError where two fixtures of a row cannot go together."""
    def fail(why):
        raise TableError(f"row {name!r}: {why}")

    def one_each(keys, known, clash):
        """Each fixture's keys (`keys(f)`, each of `known` unless None)
        taken by one fixture only; returns who took which."""
        taken = {}
        for f in fixtures:
            for key in keys(f):
                if known is not None and key not in known:
                    fail(f"{type(f).__name__}: no such {clash} {key}")
                if key in taken:
                    fail(f"{type(f).__name__} and {type(taken[key]).__name__}"
                         f" both {clash} {key}")
                taken[key] = f
        return taken
    one_each(lambda f: f.streams, STREAMS, "claim standard")
    one_each(lambda f: [call.lstrip("?") for call in f.strace_actions], None,
             "act through strace on")
    staged = one_each(lambda f: [f.stage] if f.stage else [], STAGES,
                      "wrap the command as")
    if "userns" in staged and "user" not in staged:
        fail("a user namespace made by a user, but no user to make it")
    if (any(f.paths for f in fixtures)
            and any(f.counts_from_handlers for f in fixtures)):
        fail("calls counted from the handlers on, under strace -P")
    for f in fixtures:
        if f.strace_args and STRACE not in f.needs:
            fail(f"{type(f).__name__} gives strace arguments without "
                 f"needing strace")


@dataclasses.dataclass
class Reported:
    """Some failure status N, reported as error N at this location."""
    location: int


@dataclasses.dataclass(frozen=True)
class Unchecked:
    """In place of the cause line that a row expects after its report: why
    the row does not fix it (only its form is checked)."""
    why: str


@dataclasses.dataclass
class Run:
    """One run of a row: where it is, and what its fixtures set up for it."""
    ziri: str
    top: str
    inodes: dict
    timeout: float
    trace: str = None
    process: subprocess.Popen = None
    traced: bool = False  # Under strace.
    umask: int = 0o022
    notes: list = dataclasses.field(default_factory=list)
    parent_closes: list = dataclasses.field(default_factory=list)
    held: list = dataclasses.field(default_factory=list)  # Closed at the end.

    def __post_init__(self):
        self.trace = os.path.join(self.top, "trace")


def unique(names):
    return list(dict.fromkeys(names))


def command(row, run):
    """The row's command: ziri with its arguments, inside the wrappers of
    its fixtures in the fixed order."""
    cmd = [run.ziri] + list(row.args)
    staged = {f.stage: f for f in row.fixtures if f.stage}
    if "streams" in staged:
        cmd = staged["streams"].wrapper(run) + cmd
    if STRACE in row.needs:
        args = []
        for f in row.fixtures:
            if f.strace_args:
                args += f.strace_args(run, row)
        if any(f.traced is not None for f in row.fixtures):
            calls = unique(c for f in row.fixtures
                           for c in (f.traced or ()) + tuple(f.strace_actions))
            args += ["-e", f"trace={','.join(calls)}"]
        for f in row.fixtures:
            for path in f.paths:
                args += ["-P", path]
        cmd = ["strace", "-f", "-qq", "-o", run.trace] + args + cmd
        run.traced = True
    for stage in ("userns", "user", "root"):
        if stage in staged:
            cmd = staged[stage].wrapper(run) + cmd
    return cmd


def run_once(row, run):
    """Runs the row's command once; returns (status, stdout, stderr)."""
    cmd = command(row, run)
    pipes = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE}
    try:
        for f in row.fixtures:
            if f.stream:
                pipes.update(f.stream(run))
        for f in row.fixtures:
            if f.start:
                f.start(run)
        children = [f.child for f in row.fixtures if f.child]

        def prepare():
            for child in children:
                child()
        # Rows may run side by side in threads (SideBySide): the child runs
        # Python code only where a fixture asks for it.
        run.process = p = subprocess.Popen(
            cmd, cwd=os.path.join(run.top, row.cwd), stdin=subprocess.DEVNULL,
            stdout=pipes["stdout"], stderr=pipes["stderr"], env=ENV,
            umask=run.umask, preexec_fn=prepare if children else None,
            start_new_session=True)
        for fd in run.parent_closes:
            os.close(fd)
        run.parent_closes.clear()
        for f in row.fixtures:
            if f.during:
                f.during(run)
        try:
            out, err = p.communicate(timeout=run.timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            run.notes.append(f"still running after {row.timeout} s")
            return None, b"", b""
        err = err or b""
        for f in row.fixtures:
            if f.output:
                err = f.output(run, err)
        if any(f.paths for f in row.fixtures):
            err = system.without_path_notes(err)
        return p.returncode, out or b"", err
    finally:
        for fd in run.parent_closes + run.held:
            os.close(fd)


def as_shell_shows(status):
    """A run ended by signal N as a shell shows it: 128 + N."""
    return 128 - status if status is not None and status < 0 else status


def describe(status):
    if status is not None and status < 0:
        return f"killed by {signal.Signals(-status).name}"
    return f"status {status}"


def check_cause(row, top, report, cause):
    """What is wrong with the line after a report: it must be one line
    "ziri: STEP (NAME): CAUSE" with the step of the report's location, no
    control byte in the name, and no path that another user's link led to."""
    parts = cause_parts(report, cause)
    if isinstance(parts, str):
        return [parts]
    name, _ = parts
    diffs = []
    # "{cwd}" in the expected line stands for the run's working directory,
    # "{top}" for the row's own directory.
    expected = None if isinstance(row.cause, Unchecked) else row.cause
    if expected is not None:
        expected = (expected.replace(b"{cwd}",
                                     os.path.join(top, row.cwd).encode())
                    .replace(b"{top}", top.encode()))
    if expected is not None and cause != expected:
        diffs.append(f"the cause line is {cause!r}, expected {expected!r}")
    if any(c < 0x20 or c == 0x7f for c in name) or len(name) > 800:
        diffs.append(f"the cause line shows the name {name[:80]!r}")
    for f in row.fixtures:
        for hidden in f.hidden(top):
            if hidden.encode() in cause:
                diffs.append(f"the cause line shows {hidden.encode()!r}, "
                             f"where another user's link leads")
    return diffs


def judge(row, run, status, out, err):
    """What differed in one run's ending from what the row expects."""
    diffs = list(run.notes)
    report, cause = split_report(err)
    if report != err:
        diffs += check_cause(row, run.top, report, cause)
    if isinstance(row.status, Reported):
        expected = f"\nError {status} at pgm-ctr: {row.status.location}\n"
        if status is None or status <= 0 or status == 130:
            diffs.append(f"{describe(status)}, expected a failed write "
                         f"reported at {row.status.location}")
        elif report != expected.encode():
            diffs.append(f"standard error {err!r}, expected {expected!r} "
                         f"and the line of its cause")
    elif not isinstance(row.status, int):
        if why := row.status.judge(status, err):
            diffs.append(why)
    else:
        if as_shell_shows(status) != row.status:
            diffs.append(f"{describe(status)}, expected {row.status}")
        if row.stderr is not None and report != row.stderr:
            diffs.append(f"standard error {err!r}, expected {row.stderr!r}"
                         + (" and the line of its cause" if row.stderr
                            else ""))
        elif (row.stderr and split_report(row.stderr)[1] is not None
              and cause is None):
            diffs.append("no line of the cause after the report")
    if not any("stdout" in f.streams for f in row.fixtures) and out:
        diffs.append(f"standard output {out[:80]!r}")
    for f in row.fixtures:
        if f.check:
            diffs += f.check(run)
    return diffs


def make_setup(fixtures, top):
    """Makes what the fixtures put on disk or hold, in `top`; returns the
    inode of each made path that is still there (a later fixture may have
    moved one away)."""
    for f in fixtures:
        if f.make:
            f.make(top)
    return {f.path: os.lstat(os.path.join(top, f.path)).st_ino
            for f in fixtures if f.make and hasattr(f, "path")
            and os.path.lexists(os.path.join(top, f.path))}


def undo_setup(fixtures):
    """Lets go of what the fixtures hold (descriptors, processes, mounts,
    attributes)."""
    for f in fixtures:
        if f.undo:
            f.undo()


@dataclasses.dataclass
class Row:
    """A run of ziri with `args` among `setup`'s fixtures, `runs` times,
    each ending with `status` (an exit status, 128 + N for signal N,
    Reported, or an ending with a judge method), `stderr` (None: not looked
    at) and the line of the `cause`, and `after`'s checks holding. A row
    that expects an error report (in `stderr`, or Reported) states the
    cause line that follows it, or Unchecked and why not; other rows leave
    it None (where a report comes all the same, only its form is
    checked)."""
    name: str
    setup: list
    args: list
    status: object
    stderr: bytes = b""
    after: list = ()
    cwd: str = "work"
    runs: int = 1
    timeout: float = 10
    cause: bytes = None

    def __post_init__(self):
        self.fixtures = list(self.setup) + list(self.after)
        refuse_clashes(self.name, self.fixtures)
        if self.cause is None and self.expects_report():
            raise TableError(f"row {self.name!r}: an error report without "
                             f"the cause line after it (or Unchecked and "
                             f"why)")
        self.needs = with_implied(n for f in self.fixtures for n in f.needs)
        self.group = group_name(self.needs)

    def expects_report(self):
        """True where the row's ending is an error report."""
        return isinstance(self.status, Reported) or (
            self.stderr is not None and REPORT.match(self.stderr) is not None)

    def run(self, ziri, top):
        try:
            inodes = make_setup(self.fixtures, top)
            diffs = []
            for n in range(self.runs):
                label = f"run {n + 1}: " if self.runs > 1 else ""
                run = Run(ziri, top, inodes, self.timeout)
                status, out, err = run_once(self, run)
                diffs += [label + d for d in judge(self, run, status, out,
                                                   err)]
            return diffs
        finally:
            undo_setup(self.fixtures)


class Kind:
    """A row of its own kind (a loop of runs, several rows side by side):
    it makes its setup, runs and returns what differed; its group comes
    from the needs it declares."""

    def __post_init__(self):
        self.needs = with_implied(self.declared_needs())
        self.group = group_name(self.needs)


@dataclasses.dataclass
class SideBySide(Kind):
    """The rows of a table run side by side (each in a directory of its
    own), as most of their time is spent held up by strace."""
    name: str
    rows: list

    def declared_needs(self):
        return [need for row in self.rows for need in row.needs]

    def run(self, ziri, top):
        # A signal that dumps core leaves no core file behind.
        resource.setrlimit(resource.RLIMIT_CORE,
                           (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))

        def run_one(numbered):
            n, row = numbered
            sub = os.path.join(top, str(n))
            os.mkdir(sub)
            os.chmod(sub, 0o755)
            return [f"{row.name}: {d}" for d in row.run(ziri, sub)]
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            return [d for diffs in pool.map(run_one, enumerate(self.rows))
                    for d in diffs]


def make_writable(root):
    for path, dirs, _ in os.walk(root):
        for d in dirs:
            p = os.path.join(path, d)
            if not os.path.islink(p):
                os.chmod(p, 0o755)


def enter_own_mount_namespace(argv):
    """Runs this script again in a private mount namespace of its own,
    where that can be made (as root); returns where it cannot."""
    if (system.in_own_mount_namespace() or os.geteuid() != 0
            or refused(system.PRIVATE_MOUNT_NAMESPACE + ["true"])):
        return
    env = dict(os.environ, **{system.OWN_NAMESPACE: "1"})
    os.execvpe("unshare", system.PRIVATE_MOUNT_NAMESPACE
               + [sys.executable] + argv, env)


def main(rows, argv, usage):
    """The command line of hostile_test.py (see its usage)."""
    groups = sorted({row.group for row in rows})
    emulator, args = take_emulator(argv[1:])
    if args == ["--groups"]:
        for group in groups:
            print(group)
        return 0
    group = None
    if len(args) == 3 and args[0] == "--needs" and args[1] in groups:
        group = args[1]
        args = args[2:]
    if len(args) != 1:
        print(usage)
        return 2
    rows = [row for row in rows if group in (None, row.group)]
    if any(need.own_mount_namespace for row in rows for need in row.needs):
        enter_own_mount_namespace(argv)
    root = tempfile.mkdtemp(prefix="ziri-hostile-")
    try:
        # Another user must reach the rows' files and the binary.
        os.chmod(root, 0o755)
        ziri = os.path.join(root, "ziri")
        if emulator:
            # A cross build's ziri runs under its emulator, named in a
            # script that every row runs as ziri (exec: one process).
            shutil.copy(args[0], ziri + ".target")
            os.chmod(ziri + ".target", 0o755)
            EMULATION.update(words=emulator, target=ziri + ".target")
            with open(ziri, "w") as script:
                script.write("#!/bin/sh\nexec " + shlex.join(
                    emulator + [ziri + ".target"]) + ' "$@"\n')
        else:
            shutil.copy(args[0], ziri)
        os.chmod(ziri, 0o755)
        scratch = os.path.join(root, "probes")
        os.mkdir(scratch)
        available = Availability(ziri, scratch, emulator)
        failed = skipped = 0
        for i, row in enumerate(rows):
            if why := available.skip_reason(row):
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
    # A group passes only when every row of it ran.
    return SKIP if ran == 0 or (group and skipped) else 0
