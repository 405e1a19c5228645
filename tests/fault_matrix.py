#!/usr/bin/env python3
"""Makes each system call of a normal run fail once, one at a time, and
sends signals while the batch is written; every run must end soundly.

A normal run is traced first, in three ways of writing the batch: replacing
it through a file without a name (the usual way), replacing it through a
named hidden file (where the directory refuses unnamed files, forced by
failing that open with EOPNOTSUPP), and in place (the batch has a second
hard link); as root also replacing another user's batch, whose owner the
new one gets back (or, where that is refused, written in place: either
way the batch keeps its owner). Every open, read, write, getdents, stat, access, link, rename,
close, chmod, chown, lock, dup and truncate that the program makes after
installing its handlers is then failed on its own with strace's fault
injection; a failure that a retry or a second way works around is also
made to last, from that call on.

The table STEPS says, for each kind of call and the arguments it is made
with (the descriptor it works on, the name it names, its flags), which step
of the program makes it, and which failures the program rightly works
around. Each run must either succeed with the whole new batch (a failure
worked around) or stop with the error number that the errno means, at that
step's location, and leave the old batch byte for byte (in place: the old
batch or an empty one, never a part) and no temporary file. A call made
after the batch is in place must never fail the run. A traced call that no
row of the table describes fails the matrix: the table is to say where it
belongs.

The signal runs know the run is held up in a write by this machine's
number of write, from ausyscall or from <sys/syscall.h> through the C
compiler ($CC, else cc); where neither tells it they are skipped, and the
test then reports itself skipped unless something failed.

Usage: fault_matrix.py ZIRI_BINARY
"""
import codecs
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from typing import NamedTuple

SKIP = 77
HANDOFF = b"CONNECT 14400 12:00 3 /ARQ/V42BIS\r\n"
OLD_BATCH = b"@ECHO OFF\r\nWILDCAT /B 300 1\r\n"
FRAME = b"REM  ===================================== "
# The new batch as the program writes it, piece by piece, with the step
# that writes each piece: a line's text, then its CR LF.
PIECES = [
    (b"@ECHO OFF", 611), (b"\r\n", 612),
    (b"WILDCAT /B 14400MNP 3", 621), (b"\r\n", 622),
    (FRAME, 631), (b"\r\n", 632),
    (b"REM    WILDCAT launch batch made by ZIRI   ", 641), (b"\r\n", 642),
    (b"REM    ZIRI - mailer hand-off translator   ", 651), (b"\r\n", 652),
    (FRAME, 661), (b"\r\n", 662),
]
NEW_BATCH = b"".join(piece for piece, _ in PIECES)

# The names each kind of call goes by in strace's output, whichever C
# library and machine made it: a library may stat with newfstatat,
# fstatat64, statx or fstat, or rename with renameat or renameat2.
KINDS = {
    "open": ("openat", "open"),
    "stat": ("newfstatat", "fstatat64", "statx", "fstat", "fstat64", "stat",
             "stat64", "lstat", "lstat64"),
    "access": ("faccessat2", "faccessat", "access"),
    "read": ("read",),
    "write": ("write",),
    "list": ("getdents64", "getdents"),
    "link": ("linkat", "link"),
    "rename": ("renameat2", "renameat", "rename"),
    "close": ("close",),
    "chmod": ("fchmod",),
    "chown": ("fchown32", "fchown"),
    "lock": ("flock",),
    "dup": ("fcntl64", "fcntl"),
    "truncate": ("ftruncate64", "ftruncate"),
}
KIND_OF = {name: kind for kind, names in KINDS.items() for name in names}

# Errnos to inject per kind of call, and the error number each one means.
INJECT = {
    "open": ["EACCES", "ENOENT", "EMFILE"],
    "read": ["EIO", "EINTR"],
    "write": ["ENOSPC", "EIO"],
    "list": ["EIO"],
    "stat": ["EACCES", "EIO"],
    "access": ["EACCES", "EROFS"],
    "link": ["EIO", "EEXIST", "ENOENT"],
    "rename": ["EXDEV", "EACCES", "ENOENT"],
    "close": ["EIO", "EINTR"],
    "chmod": ["EIO", "EPERM", "ENOSYS"],
    "chown": ["EIO", "EPERM", "EINVAL", "EOVERFLOW"],
    "lock": ["EAGAIN", "ENOLCK"],
    "dup": ["EMFILE"],
    "truncate": ["EIO"],
}
# Failures that a retry or a second way works around when they come once:
# also injected into the call and every later one of its name. Naming the
# new file fails for good with ENOENT where its directory was removed, and
# with EEXIST once every hidden name tried was taken.
EVERY = {"link": ["ENOENT", "EEXIST"]}
# The error number each errno means. EINTR and EEXIST have no number of
# their own: nothing retries the read of the hand-off file on EINTR (Ctrl+C
# ends the run from its handler there).
NUMBER = {"EACCES": 75, "EMFILE": 67, "EIO": 72, "ENOSPC": 61, "EXDEV": 74,
          "ENOENT": 76, "EROFS": 70, "EAGAIN": 70, "ENOLCK": 75,
          "EINTR": 75, "EEXIST": 75}

OK = "ok"  # The run must succeed with the whole new batch.
# Steps that are not a fixed number: a listing belongs to the step of the
# name last looked up in the directory it lists; a write to the batch to
# the step of the piece of the batch that it carries.
LOOKUP = "the step of the name looked up"
PIECE = "the step of the piece written"

# Owner and group of another user's batch.
OTHER_ID = 65534
HANDOFF_NAME = r"(?i)dobbs\.bat"
HIDDEN_NAME = r"\.ziri-[a-z]{12}\.tmp"
NEW_FILE = ("unnamed", "named")  # The new batch, before it is in place.
BATCH_FILE = NEW_FILE + ("in place",)


class Row(NamedTuple):
    kind: str
    # What the descriptor that the call works on is ("cwd" for AT_FDCWD or
    # a path), one of several, or None for any.
    on: object
    # The first name the call passes, matched whole; "" for the descriptor
    # itself.
    name: str
    # Flags that the call must pass, and with "!" flags it must not.
    flags: tuple
    step: object
    # Errnos that do not mean their NUMBER: OK, or the error number.
    outcomes: dict
    # What the descriptor the call returns is.
    gives: str = None
    # The batch is in place once the call succeeded.
    ends: bool = False


STEPS = [
    # The hand-off file: looked up by its spellings, opened, checked to be
    # what was judged, read, closed.
    Row("stat", "cwd", HANDOFF_NAME, (), 202, {}),
    # Gone since it was judged: it does not exist.
    Row("open", "cwd", HANDOFF_NAME, ("O_RDONLY",), 202, {"ENOENT": 53},
        gives="handoff"),
    Row("stat", "handoff", "", (), 202, {}),
    Row("read", "handoff", "", (), 203, {}),
    Row("close", "handoff", "", (), 204, {"EINTR": OK}),  # Counts as closed.

    # A directory listed to find a name's spelling. Where it may not be
    # listed, the upper- and lower-cased spellings are looked up one by one.
    Row("open", None, r"\.", ("O_DIRECTORY", "!O_PATH"), LOOKUP,
        {"EACCES": OK}, gives="listing"),
    Row("list", "listing", "", (), LOOKUP, {}),
    # The entries are all read: a close that fails changes nothing.
    Row("close", "listing", "", (), LOOKUP, {"EIO": OK, "EINTR": OK}),

    # OUTDIR, entered and held; the batch looked up and judged in it.
    Row("open", "cwd", "(?i)out", ("O_PATH", "O_DIRECTORY"), 602, {},
        gives="directory"),
    Row("stat", "directory", "ZIRI.BAT", (), 602, {}),
    Row("access", "directory", "ZIRI.BAT", (), 602, {}),
    # The directory's own status: whom a batch with two names may be
    # trusted from.
    Row("stat", "directory", "", (), 602, {}),

    # Replacing: the new file, without a name or with a hidden one. A
    # directory that takes no new entry leaves the batch to be written in
    # place.
    Row("open", "directory", r"\.", ("O_TMPFILE",), 602, {"EACCES": OK},
        gives="unnamed"),
    Row("open", "directory", HIDDEN_NAME, ("O_CREAT", "O_EXCL"), 602, {},
        gives="named"),
    Row("stat", NEW_FILE, "", (), 602, {}),
    # The old batch's mode and owner, set back right after the file is
    # made. A file system that keeps no modes refuses the mode; where the
    # owner may not be set back the batch is written in place instead.
    Row("chmod", "unnamed", "", (), 602, {"EPERM": OK, "ENOSYS": OK}),
    Row("chown", NEW_FILE, "", (), 602,
        {"EPERM": OK, "EINVAL": OK, "EOVERFLOW": OK}),
    Row("write", BATCH_FILE, "", (), PIECE, {}),
    # The named file's mode, set at the close; a file system that keeps no
    # modes refuses it.
    Row("chmod", "named", "", (), 603, {"EPERM": OK, "ENOSYS": OK}),
    # The unnamed file named: a name taken meanwhile means the next hidden
    # name; ENOENT (no capability to name a descriptor) means naming it
    # through /proc.
    Row("link", "unnamed", "", ("AT_EMPTY_PATH",), 603,
        {"EEXIST": OK, "ENOENT": OK}),
    Row("link", "cwd", r"/proc/self/fd/\d+", (), 603, {"EEXIST": OK}),
    Row("close", NEW_FILE, "", (), 603, {"EINTR": OK}),
    # ENOENT: the held directory was removed meanwhile.
    Row("rename", "directory", HIDDEN_NAME, (), 603, {}, ends=True),

    # In place: the batch opened again in the held directory, locked, a
    # second descriptor kept to empty it should the run stop, then emptied.
    Row("open", "directory", "ZIRI.BAT", ("O_WRONLY",), 602, {},
        gives="in place"),
    Row("stat", "in place", "", (), 602, {}),
    Row("lock", "in place", "", (), 602, {}),
    Row("dup", "in place", "", ("F_DUPFD_CLOEXEC",), 602, {}, gives="keep"),
    Row("truncate", "in place", "", (), 602, {}),
    Row("close", "in place", "", (), 603, {"EINTR": OK}, ends=True),
]

# LeakSanitizer cannot run under ptrace; the sanitizer build still checks
# everything else. A SIGSEGV that another process sends is to end the run
# as the program itself handles it, not as a sanitizer report.
ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:handle_segv=0")
LINE = re.compile(r"^(\w+)\((.*)\)\s+= (-?\w+)(?: (E\w+))?")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
# Long enough for every piece of the batch to show whole in a trace.
STRINGS = ["-s", "256"]


def prepare(root, in_place, owner=None):
    work = os.path.join(root, "work")
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(os.path.join(work, "out"))
    with open(os.path.join(work, "dobbs.bat"), "wb") as f:
        f.write(HANDOFF)
    batch = os.path.join(work, "out", "ZIRI.BAT")
    with open(batch, "wb") as f:
        f.write(OLD_BATCH)
    if in_place:
        os.link(batch, os.path.join(work, "out", "LINK.BAT"))
    if owner:
        os.chown(batch, *owner)
        os.chmod(batch, 0o664)
    return work


def entries_and_batch(work):
    out_dir = os.path.join(work, "out")
    with open(os.path.join(out_dir, "ZIRI.BAT"), "rb") as f:
        return sorted(os.listdir(out_dir)), f.read()


def run(ziri, work, strace_args, trace="/dev/null"):
    cmd = ["strace", "-qq", "-o", trace] + strace_args + [ziri, "out", "IM",
                                                           "3"]
    p = subprocess.run(cmd, cwd=work, stdin=subprocess.DEVNULL, env=ENV,
                       capture_output=True, start_new_session=True,
                       timeout=60)
    return p.returncode, p.stderr.decode("latin-1")


class Call(NamedTuple):
    name: str  # As strace names it, for its inject=.
    n: int  # The how-manieth call of that name since the process started.
    step: object  # The location number, or None once the batch is in place.
    expected: dict  # errno name -> OK or the error number.
    what: str  # The traced line.


class Tracker:
    """Follows a traced run: what each descriptor is, how much of the batch
    has been written, the step of the name last looked up in each
    directory, and whether the batch is in place."""

    def __init__(self):
        self.roles = {"AT_FDCWD": "cwd"}
        self.offsets = {}
        self.looked_up = {}
        self.steps = {}  # descriptor -> the step it was opened for
        self.done = False

    def role(self, first):
        return "cwd" if first.startswith('"') else self.roles.get(first)

    def match(self, kind, first, name, tokens):
        on = self.role(first)
        for row in STEPS:
            ons = row.on if isinstance(row.on, tuple) else (row.on,)
            if (row.kind == kind and (row.on is None or on in ons)
                    and re.fullmatch(row.name, name)
                    and all((f[1:] not in tokens) if f.startswith("!")
                            else (f in tokens) for f in row.flags)):
                return row
        return None

    def step_of(self, row, first, data):
        """The location of the call that `row` matched, or None."""
        if row.step == LOOKUP:
            # The open of a listing, or a call on the listing opened.
            return (self.looked_up if row.gives else self.steps).get(first)
        if row.step != PIECE:
            return row.step
        at = self.offsets.get(first, 0)
        for piece, step in PIECES:
            if at == 0 and data == piece:
                return step
            at -= len(piece)
        return None

    def follow(self, row, first, step, result):
        if row.name not in ("", r"\."):
            self.looked_up[first] = step
        if row.kind == "write" and result.isdigit():
            self.offsets[first] = self.offsets.get(first, 0) + int(result)
        if row.kind == "close":
            self.roles.pop(first, None)
            self.steps.pop(first, None)
        if row.gives and result.isdigit():
            self.roles[result] = row.gives
            self.steps[result] = step
            self.offsets.pop(result, None)
        if row.ends and result == "0":
            self.done = True


def classify(trace_lines):
    """Returns the calls to inject, and the traced lines that no row of
    STEPS describes."""
    counts = {}
    calls = []
    unknown = []
    started = False
    tracker = Tracker()
    for line in trace_lines:
        m = LINE.match(line)
        if not m:
            continue
        name, args, result, normal_errno = m.groups()
        counts[name] = counts.get(name, 0) + 1
        if not started:
            started = name == "rt_sigaction" and args.startswith("SIGINT")
            continue
        kind = KIND_OF.get(name)
        if kind is None:
            continue
        what = re.sub(r"\s+", " ", line.strip())
        first = args.split(",")[0].strip()
        strings = STRING.findall(args)
        data = codecs.escape_decode(strings[0].encode("latin-1"))[
            0] if strings else b""
        # The name of the entry it names; a read or write passes bytes.
        entry = "" if kind in ("read", "write") else data.decode("latin-1")
        tokens = set(re.findall(r"\w+", args))
        if tracker.done:
            # After the batch is in place nothing may fail the run.
            calls.append(Call(name, counts[name], None,
                              {e: OK for e in INJECT[kind]}, what))
            continue
        row = tracker.match(kind, first, entry, tokens)
        step = tracker.step_of(row, first, data) if row else None
        if step is None:
            unknown.append(what)
            continue
        expected = dict(row.outcomes)
        if normal_errno:
            # The answer it gets anyway: the run goes as it does normally.
            expected[normal_errno] = OK
        calls.append(Call(name, counts[name], step, expected, what))
        tracker.follow(row, first, step, result)
    return calls, unknown


def injections(call):
    """(errno, strace's when=, outcome) for each failure of `call` to try:
    once, and for EVERY also at that call and each later one of its name."""
    kind = KIND_OF[call.name]
    for errno_name in INJECT[kind]:
        yield errno_name, call.n, call.expected.get(
            errno_name) or NUMBER[errno_name]
    for errno_name in EVERY.get(kind, []):
        yield errno_name, f"{call.n}+", OK if call.step is None else NUMBER[
            errno_name]


class Way(NamedTuple):
    label: str
    in_place: bool  # The batch has a second name.
    extra: list  # strace arguments for every run.
    # The name of the call that `extra` injects into: strace keeps one
    # injection per call name.
    skipped_call: str = None
    # (uid, gid) of the old batch: another user's, to be set back.
    owner: tuple = None
    # The kinds of call to fail; None for all.
    kinds: tuple = None


def owner_kept(work, owner):
    st = os.stat(os.path.join(work, "out", "ZIRI.BAT"))
    return not owner or (st.st_uid, st.st_gid) == owner


def matrix(ziri, root, way):
    label, in_place, extra = way.label, way.in_place, way.extra
    failures = []
    work = prepare(root, in_place, way.owner)
    trace = os.path.join(root, "trace")
    status, err = run(ziri, work, STRINGS + extra, trace)
    entries, batch = entries_and_batch(work)
    if (status != 0 or err or batch != NEW_BATCH
            or not owner_kept(work, way.owner)):
        return [f"{label}: the normal run failed: {status} {err!r}"], 0
    with open(trace, encoding="latin-1") as f:
        calls, unknown = classify(f.read().splitlines())
    failures += [f"{label}: no step in the table for {what}"
                 for what in unknown]
    injected = 0
    for call in calls:
        if call.name == way.skipped_call or (
                way.kinds and KIND_OF[call.name] not in way.kinds):
            continue
        for errno_name, when, outcome in injections(call):
            work = prepare(root, in_place, way.owner)
            status, err = run(ziri, work, extra + [
                "-e", f"inject={call.name}:error={errno_name}:when={when}"])
            injected += 1
            row = f"{label}: {call.name} #{when} {errno_name} ({call.what})"
            entries, batch = entries_and_batch(work)
            want_entries = ["LINK.BAT", "ZIRI.BAT"] if in_place else [
                "ZIRI.BAT"]
            if entries != want_entries:
                failures.append(f"{row}: left {entries}")
            if not owner_kept(work, way.owner):
                failures.append(f"{row}: the batch no longer belongs to "
                                f"{way.owner}")
            if outcome == OK:
                if status != 0 or err or batch != NEW_BATCH:
                    failures.append(f"{row}: expected success, got status "
                                    f"{status} {err!r}")
                continue
            report = f"\nError {outcome} at pgm-ctr: {call.step}\n"
            if status != outcome or err != report:
                failures.append(f"{row}: expected {report!r} status "
                                f"{outcome}, got {err!r} status {status}")
            allowed = [OLD_BATCH, b""] if in_place else [OLD_BATCH]
            if batch not in allowed:
                failures.append(f"{row}: the batch is {batch[:40]!r}...")
    return failures, injected


def signal_runs(ziri, root, write_number):
    """Signals while the batch is written (the third write is held up).
    SIGINT and SIGPIPE change nothing; every other signal ends the run by
    that signal. The batch is then old (replaced: the new one never got in
    place) or whole (in place: signals wait until it is closed), never half,
    and no temporary file is left, SIGKILL included where the new file has
    no name. Signals 32 and 33, which the C library keeps for itself and
    lets no handler take, wait while a named file exists, so the batch is
    whole there too. A SIGSEGV sent by another process ends the run like any
    other signal."""
    failures = []
    library = [32, 33]
    ending = [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
              signal.SIGUSR2, signal.SIGALRM, signal.SIGKILL, signal.SIGSEGV,
              signal.SIGSTKFLT, signal.SIGRTMIN + 2] + library
    ways = [("replace", False, []), ("named", False, None),
            ("in place", True, [])]
    runs = 0
    for way, in_place, extra in ways:
        for sig in [signal.SIGINT, signal.SIGPIPE] + ending:
            if way != "replace" and sig == signal.SIGKILL:
                # SIGKILL leaves a named file behind and cuts an in-place
                # write short: nothing can catch it.
                continue
            work = prepare(root, in_place)
            args = list(extra) if extra is not None else named_args(
                ziri, root)[0]
            cmd = ["strace", "-qq", "-o", os.devnull] + args + [
                "-e", "inject=write:delay_enter=1500000:when=3", ziri, "out",
                "IM", "3"]
            p = subprocess.Popen(cmd, cwd=work, stdin=subprocess.DEVNULL,
                                 env=ENV, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE,
                                 start_new_session=True, preexec_fn=no_core)
            child = traced_child(p, os.path.join(work, "out"), write_number)
            row = f"{way}: {signal_name(sig)} during a write"
            runs += 1
            if child is None:
                failures.append(f"{row}: no traced child found")
                p.kill()
                p.wait()
                continue
            try:
                os.kill(child, sig)
            except ProcessLookupError:
                failures.append(f"{row}: the run ended before the signal")
            _, err = p.communicate(timeout=20)
            # strace ends by the signal that ended its child, as a shell
            # shows it: 128 + N.
            status = p.returncode if p.returncode >= 0 else 128 - p.returncode
            entries, batch = entries_and_batch(work)
            want_entries = ["LINK.BAT", "ZIRI.BAT"] if in_place else [
                "ZIRI.BAT"]
            if entries != want_entries:
                failures.append(f"{row}: left {entries}")
            if sig in (signal.SIGINT, signal.SIGPIPE):
                if status != 0 or err or batch != NEW_BATCH:
                    failures.append(f"{row}: status {status} {err!r}")
                continue
            if status != 128 + sig:
                failures.append(f"{row}: status {status}, expected "
                                f"{128 + sig}")
            held_off = in_place or (way == "named" and sig in library)
            want = NEW_BATCH if held_off else OLD_BATCH
            if batch != want:
                failures.append(f"{row}: batch {batch[:40]!r}...")
    return failures, runs


def signal_name(sig):
    if sig >= signal.SIGRTMIN:
        return f"SIGRTMIN+{sig - signal.SIGRTMIN}"
    try:
        return signal.Signals(sig).name
    except ValueError:
        return f"signal {sig}"


def no_core():
    """A run ended by SIGSEGV or SIGQUIT leaves no core file."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


_named_args = {}


def named_args(ziri, root):
    """strace arguments that refuse the unnamed file (EOPNOTSUPP), so that
    the run falls back to a named hidden file, and the name of the call
    they inject into."""
    if "args" not in _named_args:
        work = prepare(root, False)
        trace = os.path.join(root, "trace-named")
        run(ziri, work, [], trace)
        counts = {}
        with open(trace, encoding="latin-1") as f:
            for line in f:
                m = LINE.match(line)
                if not m or KIND_OF.get(m.group(1)) != "open":
                    continue
                name = m.group(1)
                counts[name] = counts.get(name, 0) + 1
                if "O_TMPFILE" in m.group(2):
                    _named_args["args"] = (
                        ["-e", f"inject={name}:error=EOPNOTSUPP:"
                               f"when={counts[name]}"], name)
                    break
        if "args" not in _named_args:
            raise RuntimeError("the normal run makes no unnamed file")
    return _named_args["args"]


def system_call_number(name):
    """The number of the system call `name` on this machine, from ausyscall
    or else from <sys/syscall.h> through the C compiler ($CC, else cc);
    None, with the reason, when neither can tell."""
    if shutil.which("ausyscall"):
        p = subprocess.run(["ausyscall", name, "--exact"],
                           capture_output=True, text=True)
        if p.returncode == 0 and p.stdout.strip().isdigit():
            return int(p.stdout.strip()), None
    compiler = os.environ.get("CC") or "cc"
    if shutil.which(compiler) is None:
        return None, f"neither ausyscall nor a C compiler ({compiler})"
    with tempfile.TemporaryDirectory(prefix="ziri-syscall-") as scratch:
        source = os.path.join(scratch, "number.c")
        program = os.path.join(scratch, "number")
        with open(source, "w") as f:
            f.write("#include <stdio.h>\n#include <sys/syscall.h>\n"
                    f"int main(void) {{ printf(\"%ld\\n\", (long)SYS_{name});"
                    " return 0; }\n")
        p = subprocess.run([compiler, "-o", program, source],
                           capture_output=True, text=True)
        if p.returncode != 0:
            return None, f"{compiler} cannot build SYS_{name}: {p.stderr}"
        return int(subprocess.run([program], capture_output=True,
                                  text=True, check=True).stdout), None


def traced_child(p, out_dir, write_number):
    """The pid of strace's traced child, once it is held up in a write to
    the batch (a write, on this machine's number, that lasts, to a
    descriptor of a file in `out_dir`)."""
    deadline = time.monotonic() + 10
    held = 0
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{p.pid}/task/{p.pid}/children") as f:
                child = int(f.read().split()[0])
            with open(f"/proc/{child}/syscall") as f:
                fields = f.read().split()
            in_write = int(fields[0]) == write_number and os.readlink(
                f"/proc/{child}/fd/{int(fields[1], 16)}").startswith(
                    out_dir + os.sep)
        except (OSError, IndexError, ValueError):
            in_write = False
        held = held + 1 if in_write else 0
        if held == 5:
            return child
        time.sleep(0.02)
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if shutil.which("strace") is None:
        print("strace is not installed: skipped")
        return SKIP
    ziri = os.path.abspath(sys.argv[1])
    failures = []
    injected = 0
    runs = 0
    write_number, why = system_call_number("write")
    skipped = []
    with tempfile.TemporaryDirectory(prefix="ziri-faults-") as root:
        named, tmpfile_call = named_args(ziri, root)
        ways = [Way("replace", False, []),
                # The unit tests fail the named file's open in-process.
                Way("named", False, named, tmpfile_call),
                Way("in place", True, [])]
        if os.geteuid() == 0:
            # Another user's batch, replaced with its owner set back: the
            # calls that this adds to the usual way.
            ways.append(Way("owner set back", False, [],
                            owner=(OTHER_ID, OTHER_ID),
                            kinds=("chmod", "chown")))
        else:
            skipped.append("another user's batch: it takes root to make")
        for way in ways:
            found, count = matrix(ziri, root, way)
            failures += found
            injected += count
        if write_number is not None:
            found, runs = signal_runs(ziri, root, write_number)
            failures += found
        else:
            # The runs are held up in a write, which only its number shows.
            skipped.append(f"the signal runs: no number of write on this "
                           f"machine ({why})")
    for failure in failures:
        print("FAIL", failure)
    for part in skipped:
        print("skipped:", part)
    print(f"{injected} injections and {runs} signal runs, "
          f"{len(failures)} failed")
    if failures:
        return 1
    return SKIP if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
