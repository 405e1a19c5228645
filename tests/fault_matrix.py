#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Makes each system call of a normal run fail once, one at a time, and
sends signals while the batch is written; every run must end soundly.

A normal run is traced first, in three ways of writing the batch: replacing
it through a file without a name (the usual way), replacing it through a
named hidden file (where the directory refuses unnamed files, forced by
failing that open with EOPNOTSUPP), and in place (the batch has a second
hard link); as root also replacing another user's batch, whose owner the
new one gets back (or, where that is refused, written in place: either
way the batch keeps its owner). Every open, read, write, writev, getdents,
stat, access, link, rename, close, chmod, chown, lock, dup and truncate
that the program makes after installing its handlers is then failed on
its own with strace's fault injection; a failure that a retry or a second
way works around is also made to last, from that call on.

The batch goes out in one writev of all its pieces. A writev that fails is
worked around by writing the rest piece by piece, so each way of writing is
traced a second time with every writev failing, and each of those writes
is then failed on its own (or made to take nothing). A file size limit at
the first and at the last byte of each piece makes the kernel take the
batch up to that byte and refuse the rest, which a run must report at the
step of the piece holding that byte, as a full disk. A run whose earlier
listing of the current directory kept OUTDIR's spelling is also traced
with that spelling gone when it is opened, so that the directory is listed
anew and the spelling found there is looked up.

The table STEPS says, for each kind of call and the arguments it is made
with (the descriptor it works on, the name it names and how that spelling
was found, its flags), which step of the program makes it, and which
failures the program rightly works around. Each run must either succeed
with the whole new batch (a failure worked around) or stop with the error
number that the errno means, at that step's location, and leave the old
batch byte for byte (in place: the old batch or an empty one, never a
part) and no temporary file. A call made after the batch is in place must
never fail the run. A traced call that no row of the table describes fails
the matrix: the table is to say where it belongs.

The signal runs know the run is held up in the batch's writev by this
machine's number of writev, from ausyscall or from <sys/syscall.h> through
the C compiler ($CC, else cc); where neither tells it they are skipped,
and the test then reports itself skipped unless something failed.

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

from report_lines import cause_parts, split_report

SKIP = 77
HANDOFF = b"CONNECT 14400 12:00 3 /ARQ/V42BIS\r\n"
OLD_BATCH = b"@ECHO OFF\r\nWILDCAT /B 300 1\r\n"
FRAME = b"REM  ===================================== "
# The new batch, piece by piece, with the step that writes each piece: a
# line's text, then its CR LF. One writev carries them all; after a writev
# that fails the rest goes out one piece a write.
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
    "read": ("read", "pread64"),
    "write": ("write",),
    "writev": ("writev",),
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

# A write that takes nothing (strace's retval=0): the file is full.
NOTHING = "nothing written"
# Errnos to inject per kind of call (or NOTHING), and the error number each
# one means.
INJECT = {
    "open": ["EACCES", "ENOENT", "EMFILE"],
    "read": ["EIO", "EINTR"],
    "write": ["ENOSPC", "EIO", "EINTR", NOTHING],
    "writev": ["ENOSPC", "EIO", "EINTR", NOTHING],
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
# also injected into the call and every later one of its name, where they
# mean their NUMBER unless the row says otherwise for "ERRNO+". Naming the
# new file fails for good with EEXIST once every hidden name tried was
# taken, and with ENOENT where nothing can name it (a named copy is made);
# the batch gone at every look is 75, changed.
EVERY = {"link": ["ENOENT", "EEXIST"], "access": ["ENOENT"]}
# The error number each errno means. EINTR and EEXIST have no number of
# their own: nothing retries the read of the hand-off file on EINTR (Ctrl+C
# ends the run from its handler there).
NUMBER = {"EACCES": 75, "EMFILE": 67, "EIO": 72, "ENOSPC": 61, "EXDEV": 74,
          "ENOENT": 76, "EROFS": 70, "EAGAIN": 70, "ENOLCK": 75,
          "EINTR": 75, "EEXIST": 75, NOTHING: 61}

OK = "ok"  # The run must succeed with the whole new batch.
# Steps that are not a fixed number: a listing belongs to the step of the
# name last looked up in the directory it lists; a write to the batch to
# the step of the piece that holds the first byte it carries.
LOOKUP = "the step of the name looked up"
PIECE = "the step of the piece written"

# Owner and group of another user's batch.
OTHER_ID = 60001
HANDOFF_NAME = r"(?i)dobbs\.bat"
HIDDEN_NAME = r"\.ziri-[a-z]{12}\.tmp"
NEW_FILE = ("unnamed", "named")  # The new batch, before it is in place.
BATCH_FILE = NEW_FILE + ("in place",)
# How the spelling of a name looked up in a directory was found, by the
# calls before it there: as the run spells it; KEPT, from a listing of the
# directory made earlier for another name, once the asked spelling was
# not found; LISTED, from a listing made right before.
ASKED, KEPT, LISTED = "asked", "kept", "listed"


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
    # How the name's spelling was found (ASKED, KEPT or LISTED), one of
    # several, or None for any.
    spelt: object = None
    # Errnos injected into this call besides those of its kind.
    also: tuple = ()
    # The row matches only once a call of this kind was made before.
    after: str = None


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
    # Not found as spelt, or by the spelling that the listing made for the
    # hand-off file kept: looked for further (a kept spelling in a listing
    # made anew). Gone right after the listing that found it: it does not
    # exist.
    Row("open", "cwd", "(?i)out", ("O_PATH", "O_DIRECTORY"), 602,
        {"ENOENT": OK}, gives="directory", spelt=(ASKED, KEPT)),
    Row("open", "cwd", "(?i)out", ("O_PATH", "O_DIRECTORY"), 602, {},
        gives="directory", spelt=LISTED),
    # Its status and the directory's tell the attributes (statx): where that
    # is missing or refused, fstatat and fstat tell the rest.
    Row("stat", "directory", "ZIRI.BAT", (), 602,
        {"ENOSYS": OK, "EPERM": OK}, also=("ENOSYS", "EPERM")),
    # Gone since the walk: looked up and planned once more; gone again, it
    # changed.
    Row("access", "directory", "ZIRI.BAT", (), 602, {"ENOENT": OK,
                                                     "ENOENT+": 75},
        also=("ENOENT",)),
    # The directory's own status: whom the batch may be trusted from, and
    # whether it keeps its entries.
    Row("stat", "directory", "", (), 602, {"ENOSYS": OK, "EPERM": OK},
        also=("ENOSYS", "EPERM")),
    # The ids that stand for nobody, read once an owner other than root and
    # the runner turns up: where they cannot be read, 65534 stands for both.
    Row("open", "cwd", r"/proc/sys/kernel/overflow[ug]id", ("O_RDONLY",), 602,
        {"EACCES": OK, "ENOENT": OK, "EMFILE": OK}, gives="overflow id"),
    Row("read", "overflow id", "", (), 602, {"EIO": OK, "EINTR": OK}),
    Row("close", "overflow id", "", (), 602, {"EIO": OK, "EINTR": OK}),

    # Replacing: the new file, without a name or with a hidden one. A
    # directory that takes no new entry leaves the batch to be written in
    # place.
    Row("open", "directory", r"\.", ("O_TMPFILE",), 602, {"EACCES": OK},
        gives="unnamed"),
    # Made at the close, after naming the file without a name failed.
    Row("open", "directory", HIDDEN_NAME, ("O_CREAT", "O_EXCL"), 603, {},
        gives="named copy", after="link"),
    Row("open", "directory", HIDDEN_NAME, ("O_CREAT", "O_EXCL"), 602, {},
        gives="named"),
    Row("stat", NEW_FILE, "", (), 602, {}),
    # The old batch's mode and owner, set back right after the file is
    # made. A file system that keeps no modes refuses the mode; where the
    # owner may not be set back the batch is written in place instead.
    Row("chmod", "unnamed", "", (), 602, {"EPERM": OK, "ENOSYS": OK}),
    Row("chown", NEW_FILE, "", (), 602,
        {"EPERM": OK, "EINVAL": OK, "EOVERFLOW": OK}),
    # The batch in one writev: one that fails is worked around by writing
    # the rest piece by piece, a write at a time; either is retried when
    # interrupted. One that takes nothing means a full disk.
    Row("writev", BATCH_FILE, "", (), PIECE,
        {"ENOSPC": OK, "EIO": OK, "EINTR": OK}),
    Row("write", BATCH_FILE, "", (), PIECE, {"EINTR": OK}),
    # The named file's mode, set at the close; a file system that keeps no
    # modes refuses it.
    Row("chmod", "named", "", (), 603, {"EPERM": OK, "ENOSYS": OK}),
    # The unnamed file named: a name taken meanwhile means the next hidden
    # name; ENOENT (no capability to name a descriptor) means naming it
    # through /proc, and where that cannot either (no /proc), copying it to
    # a named hidden file.
    Row("link", "unnamed", "", ("AT_EMPTY_PATH",), 603,
        {"EEXIST": OK, "ENOENT": OK, "ENOENT+": OK}),
    Row("link", "cwd", r"/proc/self/fd/\d+", (), 603,
        {"EEXIST": OK, "ENOENT": OK, "ENOENT+": OK}),
    Row("read", "unnamed", "", (), 603, {"EINTR": OK}),
    Row("write", "named copy", "", (), 603, {"EINTR": OK}),
    Row("chmod", "named copy", "", (), 603, {"EPERM": OK, "ENOSYS": OK}),
    Row("chown", "named copy", "", (), 603, {}),
    Row("close", "named copy", "", (), 603, {"EINTR": OK}),
    # Before it is in place only where it was copied: nothing is lost.
    Row("close", "unnamed", "", (), 603, {"EIO": OK, "EINTR": OK}),
    Row("close", "named", "", (), 603, {"EINTR": OK}),
    # ENOENT: the held directory was removed meanwhile.
    Row("rename", "directory", HIDDEN_NAME, (), 603, {}, ends=True),

    # In place: the batch opened again in the held directory (without
    # waiting, as a FIFO put there meanwhile would hold the run; writes wait
    # again once it is the file judged), locked, a second descriptor kept to
    # empty it should the run stop, then emptied.
    Row("open", "directory", "ZIRI.BAT", ("O_WRONLY", "O_NONBLOCK"), 602,
        {"ENOENT": OK}, gives="in place"),
    Row("stat", "in place", "", (), 602, {}),
    Row("dup", "in place", "", ("F_GETFL",), 602, {}),
    Row("dup", "in place", "", ("F_SETFL",), 602, {}),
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


def run(ziri, work, strace_args, trace=os.devnull, file_size=None):
    """Runs the program under strace in `work`, with a limit of `file_size`
    bytes on the files it writes (strace's own trace, then, only to a
    device)."""
    def limit():
        if file_size is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))

    cmd = ["strace", "-qq", "-o", trace] + strace_args + [ziri, "out", "IM",
                                                           "3"]
    p = subprocess.run(cmd, cwd=work, stdin=subprocess.DEVNULL, env=ENV,
                       capture_output=True, start_new_session=True,
                       timeout=60, preexec_fn=limit)
    return p.returncode, p.stderr.decode("latin-1")


class Call(NamedTuple):
    name: str  # As strace names it, for its inject=.
    n: int  # The how-manieth call of that name since the process started.
    step: object  # The location number, or None once the batch is in place.
    expected: dict  # errno name -> OK or the error number.
    what: str  # The traced line.
    row: Row = None  # The row of STEPS that describes it.
    spelt: str = None  # How the spelling of the name it names was found.


def piece_step(at, data, whole):
    """The step of the piece that holds byte `at` of the batch, where `data`
    (the byte strings a write passes) goes on from that byte: the rest of
    that piece, or with `whole` the rest of the batch piece by piece."""
    start = 0
    for i, (piece, step) in enumerate(PIECES):
        if start <= at < start + len(piece):
            rest = [piece[at - start:]] + [p for p, _ in PIECES[i + 1:]]
            return step if data == (rest if whole else rest[:1]) else None
        start += len(piece)
    return None


class Tracker:
    """Follows a traced run: what each descriptor is, how much of the batch
    has been written, the step of the name last looked up in each
    directory, how each name's spelling was found there, and whether the
    batch is in place."""

    def __init__(self):
        self.roles = {"AT_FDCWD": "cwd"}
        self.offsets = {}
        self.looked_up = {}
        self.steps = {}  # descriptor -> the step it was opened for
        # directory -> LISTED right after its listing, else the name last
        # looked up in it (in lower case) and the errno it got, if any.
        self.last = {}
        self.listed = set()  # Directories listed so far.
        self.lists = {}  # listing descriptor -> the directory it lists
        self.done = False
        self.kinds_seen = set()

    def role(self, first):
        return "cwd" if first.startswith('"') else self.roles.get(first)

    @staticmethod
    def directory(first):
        return "AT_FDCWD" if first.startswith('"') else first

    def spelling(self, first, name):
        """ASKED, KEPT or LISTED for a lookup of `name` in `first`."""
        last = self.last.get(self.directory(first))
        if last == LISTED:
            return LISTED
        if last == (name.lower(), "ENOENT") and (
                self.directory(first) in self.listed):
            return KEPT
        return ASKED

    def match(self, kind, first, name, tokens):
        on = self.role(first)
        spelt = self.spelling(first, name)
        for row in STEPS:
            ons = row.on if isinstance(row.on, tuple) else (row.on,)
            spellings = row.spelt if isinstance(row.spelt, tuple) else (
                row.spelt,)
            if (row.kind == kind and (row.on is None or on in ons)
                    and (row.after is None or row.after in self.kinds_seen)
                    and re.fullmatch(row.name, name)
                    and (row.spelt is None or spelt in spellings)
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
        return piece_step(self.offsets.get(first, 0), data,
                          row.kind == "writev")

    def follow(self, row, first, step, result, errno_name, name):
        if row.name not in ("", r"\."):
            self.looked_up[first] = step
            self.last[self.directory(first)] = (name.lower(), errno_name)
        if row.kind in ("write", "writev") and result.isdigit():
            self.offsets[first] = self.offsets.get(first, 0) + int(result)
        if row.kind == "close":
            self.roles.pop(first, None)
            self.steps.pop(first, None)
            self.last.pop(first, None)
            listed = self.lists.pop(first, None)
            if listed is not None:
                self.listed.add(listed)
                self.last[listed] = LISTED
        if row.gives and result.isdigit():
            self.roles[result] = row.gives
            self.steps[result] = step
            self.offsets.pop(result, None)
            if row.gives == "listing":
                self.lists[result] = self.directory(first)
        if row.ends and result == "0":
            self.done = True
        self.kinds_seen.add(row.kind)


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
        # The bytes a read or write passes (a writev each piece of them),
        # else the name of the entry the call names.
        data = [codecs.escape_decode(s.encode("latin-1"))[0]
                for s in STRING.findall(args)]
        entry = "" if kind in ("read", "write", "writev") or not data else (
            data[0].decode("latin-1"))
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
        calls.append(Call(name, counts[name], step, expected, what, row,
                          tracker.spelling(first, entry)))
        tracker.follow(row, first, step, result, normal_errno, entry)
    return calls, unknown


def injections(call):
    """(what to inject, strace's when=, outcome) for each failure of `call`
    to try: once, and for EVERY also at that call and each later one of its
    name."""
    kind = KIND_OF[call.name]
    also = call.row.also if call.row is not None else ()
    for errno_name in INJECT[kind] + list(also):
        yield errno_name, call.n, call.expected.get(
            errno_name) or NUMBER[errno_name]
    for errno_name in EVERY.get(kind, []):
        yield errno_name, f"{call.n}+", OK if call.step is None else (
            call.expected.get(errno_name + "+") or NUMBER[errno_name])


def tampering(errno_name):
    """strace's inject= action for an errno name or NOTHING."""
    return "retval=0" if errno_name == NOTHING else f"error={errno_name}"


class Held(NamedTuple):
    """A tampering that every run of a way makes: strace's inject= of the
    call `name` with `action` (error=E or retval=N) at `when`."""
    name: str
    action: str
    when: object

    def args(self):
        return ["-e", f"inject={self.name}:{self.action}:when={self.when}"]


# Every writev fails: the batch is written piece by piece.
PIECE_BY_PIECE = Held("writev", "error=EIO", "1+")


class Way(NamedTuple):
    label: str
    in_place: bool  # The batch has a second name.
    held: tuple = ()  # Held tamperings of every run.
    # (uid, gid) of the old batch: another user's, to be set back.
    owner: tuple = None
    # The kinds of call to fail; None for all.
    kinds: tuple = None
    # Also the calls on descriptors of these roles, whatever their kind.
    roles: tuple = ()

    def args(self):
        return [arg for held in self.held for arg in held.args()]

    def piece_by_piece(self):
        return self._replace(label=f"{self.label}, piece by piece",
                             held=self.held + (PIECE_BY_PIECE,),
                             kinds=("write",))


def injection_args(way, name, action, when):
    """strace arguments for the way's held tamperings and `action` on the
    call `name` at `when`; None where they cannot be made together. strace
    keeps one inject= per call name: a held one of the same name and action
    at a single earlier call joins it (when=HELD..WHEN+STEP), so that the
    calls up to `when` are those of the way's normal run."""
    args = []
    mine = f"{action}:when={when}"
    for held in way.held:
        if held.name != name:
            args += held.args()
        elif (held.action == action and isinstance(when, int)
              and isinstance(held.when, int) and held.when < when):
            mine = (f"{action}:when={held.when}..{when}"
                    f"+{when - held.when}")
        else:
            return None
    return args + ["-e", f"inject={name}:{mine}"]


def owner_kept(work, owner):
    st = os.stat(os.path.join(work, "out", "ZIRI.BAT"))
    return not owner or (st.st_uid, st.st_gid) == owner


def judge(row, way, work, status, err, outcome, step):
    """The failures of a run that was to end with `outcome` (OK, or the
    error number) at `step`."""
    failures = []
    entries, batch = entries_and_batch(work)
    want_entries = ["LINK.BAT", "ZIRI.BAT"] if way.in_place else ["ZIRI.BAT"]
    if entries != want_entries:
        failures.append(f"{row}: left {entries}")
    if not owner_kept(work, way.owner):
        failures.append(f"{row}: the batch no longer belongs to {way.owner}")
    if outcome == OK:
        if status != 0 or err or batch != NEW_BATCH:
            failures.append(f"{row}: expected success, got status "
                            f"{status} {err!r}")
        return failures
    report = f"\nError {outcome} at pgm-ctr: {step}\n"
    got, line = split_report(err.encode("latin-1"))
    if status != outcome or got != report.encode():
        failures.append(f"{row}: expected {report!r} status {outcome}, got "
                        f"{err!r} status {status}")
    elif isinstance(why := cause_parts(got, line), str):
        failures.append(f"{row}: {why}")
    allowed = [OLD_BATCH, b""] if way.in_place else [OLD_BATCH]
    if batch not in allowed:
        failures.append(f"{row}: the batch is {batch[:40]!r}...")
    return failures


def normal_calls(ziri, root, way):
    """The calls of the way's normal run and the traced lines that the table
    does not know, or None with the failure where the run failed."""
    work = prepare(root, way.in_place, way.owner)
    trace = os.path.join(root, "trace")
    status, err = run(ziri, work, STRINGS + way.args(), trace)
    entries, batch = entries_and_batch(work)
    if (status != 0 or err or batch != NEW_BATCH
            or not owner_kept(work, way.owner)):
        return None, f"{way.label}: the normal run failed: {status} {err!r}"
    with open(trace, encoding="latin-1") as f:
        return classify(f.read().splitlines()), None


def matrix(ziri, root, way):
    found, failure = normal_calls(ziri, root, way)
    if failure:
        return [failure], 0
    calls, unknown = found
    failures = [f"{way.label}: no step in the table for {what}"
                for what in unknown]
    injected = 0
    for call in calls:
        on_role = call.row is not None and (
            call.row.gives in way.roles or call.row.on in way.roles)
        if way.kinds and KIND_OF[call.name] not in way.kinds and not on_role:
            continue
        for errno_name, when, outcome in injections(call):
            args = injection_args(way, call.name, tampering(errno_name), when)
            if args is None:
                continue
            work = prepare(root, way.in_place, way.owner)
            status, err = run(ziri, work, args)
            injected += 1
            row = (f"{way.label}: {call.name} #{when} {errno_name} "
                   f"({call.what})")
            failures += judge(row, way, work, status, err, outcome, call.step)
    return failures, injected


def size_limit_runs(ziri, root, way):
    """The batch written under a file size limit at the first and at the
    last byte of each piece, and at its whole size. The kernel takes the
    bytes before the limit, a short writev, and refuses the next call
    (EFBIG; SIGXFSZ is ignored): a full disk at the step of the piece that
    holds the byte at the limit. The whole batch fits its own size."""
    failures = []
    limits = [(len(NEW_BATCH), OK, None)]
    start = 0
    for piece, step in PIECES:
        limits += [(start, 61, step), (start + len(piece) - 1, 61, step)]
        start += len(piece)
    for limit, outcome, step in limits:
        work = prepare(root, way.in_place, way.owner)
        status, err = run(ziri, work, way.args(), file_size=limit)
        failures += judge(f"{way.label}: a file size limit of {limit} bytes",
                          way, work, status, err, outcome, step)
    return failures, len(limits)


def signal_runs(ziri, root, ways, writev_number):
    """Signals while the batch is written (its writev is held up) in each of
    `ways`: replacing, named, in place. SIGINT and SIGPIPE change nothing;
    every other signal ends the run by that signal. The batch is then old
    (replaced: the new one never got in place) or whole (in place: signals
    wait until it is closed), never half, and no temporary file is left,
    SIGKILL included where the new file has no name. Signals 32 and 33,
    which the C library keeps for itself and lets no handler take, wait
    while a named file exists, so the batch is whole there too. A SIGSEGV
    sent by another process ends the run like any other signal."""
    failures = []
    library = [32, 33]
    ending = [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
              signal.SIGUSR2, signal.SIGALRM, signal.SIGKILL, signal.SIGSEGV,
              signal.SIGSTKFLT, signal.SIGRTMIN + 2] + library
    replace, named, in_place = ways
    runs = 0
    for way in ways:
        for sig in [signal.SIGINT, signal.SIGPIPE] + ending:
            if way != replace and sig == signal.SIGKILL:
                # SIGKILL leaves a named file behind and cuts an in-place
                # write short: nothing can catch it.
                continue
            work = prepare(root, way.in_place)
            cmd = ["strace", "-qq", "-o", os.devnull] + way.args() + [
                "-e", "inject=writev:delay_enter=1500000:when=1", ziri,
                "out", "IM", "3"]
            p = subprocess.Popen(cmd, cwd=work, stdin=subprocess.DEVNULL,
                                 env=ENV, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE,
                                 start_new_session=True, preexec_fn=no_core)
            child = traced_child(p, os.path.join(work, "out"), writev_number)
            row = f"{way.label}: {signal_name(sig)} during a write"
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
            want_entries = ["LINK.BAT", "ZIRI.BAT"] if way.in_place else [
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
            held_off = way.in_place or (way == named and sig in library)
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


def held_at(calls, pick, action):
    """The tampering `action` at the first of `calls` that `pick` takes, or
    None."""
    for call in calls:
        if call.row is not None and pick(call):
            return Held(call.name, action, call.n)
    return None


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


def traced_child(p, out_dir, writev_number):
    """The pid of strace's traced child, once it is held up in a writev to
    the batch (a writev, on this machine's number, that lasts, to a
    descriptor of a file in `out_dir`)."""
    deadline = time.monotonic() + 10
    held = 0
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{p.pid}/task/{p.pid}/children") as f:
                child = int(f.read().split()[0])
            with open(f"/proc/{child}/syscall") as f:
                fields = f.read().split()
            in_write = int(fields[0]) == writev_number and os.readlink(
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
    writev_number, why = system_call_number("writev")
    skipped = []
    with tempfile.TemporaryDirectory(prefix="ziri-faults-") as root:
        replace = Way("replace", False)
        found, failure = normal_calls(ziri, root, replace)
        if failure:
            print("FAIL", failure)
            return 1
        calls, _ = found
        # The unnamed file refused, so that a named one is made. Its open
        # is failed no other way here: the unit tests fail it in-process.
        refused = held_at(calls, lambda call: call.row.gives == "unnamed",
                          "error=EOPNOTSUPP")
        # The spelling of OUTDIR that the current directory's listing kept
        # gone when it is opened: the directory is listed anew.
        gone = held_at(calls, lambda call: call.spelt == KEPT,
                       "error=ENOENT")
        for held, what in ((refused, "makes no unnamed file"),
                           (gone, "opens no kept spelling of OUTDIR")):
            if held is None:
                failures.append(f"replace: the normal run {what}")
        named = Way("named", False, (refused,))
        # Nothing can name the unnamed file (no capability, no /proc): it
        # is copied to a named hidden file.
        unnameable = Way("named copy", False,
                         (Held("linkat", "error=ENOENT", "1+"),))
        in_place = Way("in place", True)
        writing = [replace, named, in_place, unnameable]
        if os.geteuid() == 0:
            # Another user's batch, replaced with its owner set back: the
            # calls that this adds to the usual way (the ids that stand for
            # nobody are read, and the owner set back).
            writing.append(Way("owner set back", False,
                               owner=(OTHER_ID, OTHER_ID),
                               kinds=("chmod", "chown"),
                               roles=("overflow id",)))
        else:
            skipped.append("another user's batch: it takes root to make")
        ways = writing + [way.piece_by_piece() for way in writing] + [
            Way("listed anew", False, (gone,))]
        for way in ways:
            if None in way.held:
                continue
            found, count = matrix(ziri, root, way)
            failures += found
            injected += count
        for way in writing:
            if None in way.held:
                continue
            found, count = size_limit_runs(ziri, root, way)
            failures += found
            injected += count
        if writev_number is None:
            # The runs are held up in a writev, which only its number shows.
            skipped.append(f"the signal runs: no number of writev on this "
                           f"machine ({why})")
        elif refused is not None:
            found, runs = signal_runs(ziri, root, writing[:3], writev_number)
            failures += found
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
