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
step of the piece holding that byte, as a full disk. OUTDIR is on disk as
"out", which a run opens, after its DOS spelling, with no listing of the
current directory right before (the spelling is the one the listing made
for the hand-off file found): that run is also traced with that spelling
gone when it is opened, so that the directory is listed anew and the
spelling found there is looked up.

The table STEPS says, for each kind of call and the arguments it is made
with (the descriptor it works on, the name it names, whether the listing of
that directory came right before, its flags), which step of the program
makes it, and which failures the program rightly works around. All of it is
read from the trace and from what the test put on disk, never from a copy
of what the program keeps. Each run is judged by what its user sees: it
succeeds with the whole new batch (a failure worked around), or it stops
with the error number that the errno means, at that step's location, with
a cause line that names that step and the name the run was at (the
batch's as the command gave it while it is looked for, the path found once
it is), and it leaves the old batch byte for byte (in place, from the
call that empties it on: the old batch or an empty one, never a part) and
no hidden file. A call made after the batch is in place must never fail the
run. A traced call that no row of the table describes fails the matrix:
the table is to say where it belongs.

Signals are sent while the batch's writev is held up, replacing, named
and in place; while a write is held up in place piece by piece, with the
first line written; and while the writev of a named hidden file for
another user's batch is held up. The signal runs know the run is held up
there by this machine's number of that call, from ausyscall or from
<sys/syscall.h> through the C compiler ($CC, else cc); where neither tells
it they are skipped, and the test then reports itself skipped unless
something failed.

Usage: fault_matrix.py [--emulator WORDS] ZIRI_BINARY
  --emulator  the words that run a cross build's binary (emulation.py):
              skipped, since strace would trace and fail the emulator's
              calls, not the program's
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

from emulation import skip_note, take_emulator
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
# What the test puts on disk, in the current directory: the hand-off file
# and OUTDIR, spelt as the command names them; the batch and, in place, a
# second name of it.
HANDOFF_FILE = "dobbs.bat"
OUT_DIR = "out"
HANDOFF_NAME = r"(?i)dobbs\.bat"
HIDDEN_NAME = r"\.ziri-[a-z]{12}\.tmp"
NEW_FILE = ("unnamed", "named")  # The new batch, before it is in place.
BATCH_FILE = NEW_FILE + ("in place",)
# The name a cause line gives: the hand-off file's; the batch's as the
# command gave it while it is looked for, with "/" between its components
# as it is looked up; the path found, once it is.
SHOWN_HANDOFF = HANDOFF_FILE.encode()
SHOWN_ASKED = OUT_DIR.encode() + b"/ZIRI.BAT"
SHOWN_FOUND = OUT_DIR.encode() + b"/ZIRI.BAT"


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
    # The call follows a listing of the directory it names a name in, with
    # no lookup there between (True), or not (False); None for either.
    fresh: bool = None
    # Errnos injected into this call besides those of its kind.
    also: tuple = ()
    # The row matches only once a call of this kind was made before.
    after: str = None
    # The call looks the batch's name up: a failure names it as the command
    # gave it, not as found.
    walk: bool = False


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
        {"EACCES": OK}, gives="listing", walk=True),
    Row("list", "listing", "", (), LOOKUP, {}, walk=True),
    # The entries are all read: a close that fails changes nothing.
    Row("close", "listing", "", (), LOOKUP, {"EIO": OK, "EINTR": OK},
        walk=True),

    # OUTDIR, entered and held; the batch looked up and judged in it.
    # OUTDIR is on disk (as "out"): a spelling of it not found, where no
    # listing came right before, is looked for further (in a listing made
    # anew). Not found right after the listing that gave its spelling, it
    # does not exist.
    Row("open", "cwd", "(?i)out", ("O_PATH", "O_DIRECTORY"), 602,
        {"ENOENT": OK}, gives="directory", fresh=False, walk=True),
    Row("open", "cwd", "(?i)out", ("O_PATH", "O_DIRECTORY"), 602, {},
        gives="directory", fresh=True, walk=True),
    # Its status and the directory's tell the attributes (statx): where that
    # is missing or refused, fstatat and fstat tell the rest.
    Row("stat", "directory", "ZIRI.BAT", (), 602,
        {"ENOSYS": OK, "EPERM": OK}, also=("ENOSYS", "EPERM"), walk=True),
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
    os.makedirs(os.path.join(work, OUT_DIR))
    with open(os.path.join(work, HANDOFF_FILE), "wb") as f:
        f.write(HANDOFF)
    batch = os.path.join(work, OUT_DIR, "ZIRI.BAT")
    with open(batch, "wb") as f:
        f.write(OLD_BATCH)
    if in_place:
        os.link(batch, os.path.join(work, OUT_DIR, "LINK.BAT"))
    if owner:
        os.chown(batch, *owner)
        os.chmod(batch, 0o664)
    return work


def entries_and_batch(work):
    out_dir = os.path.join(work, OUT_DIR)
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
    entry: str = ""  # The name it names, as spelt.
    # It follows a listing of the directory it names `entry` in, with no
    # lookup there between.
    fresh: bool = False
    # The name a cause line gives where it fails the run.
    shown: bytes = None
    # The batch is being emptied in place: the call empties it, or comes
    # after.
    emptied: bool = False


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


class Trace:
    """A traced run read call by call: what each descriptor is, how many
    bytes of the batch each has taken, the step of the name last looked up
    in each directory, the directories whose listing was the last thing
    done in them, whether the batch was emptied in place and whether it is
    in place. Only the calls tell it; it keeps nothing of what the program
    may have learnt from them."""

    def __init__(self):
        self.roles = {"AT_FDCWD": "cwd"}
        self.offsets = {}
        self.looked_up = {}
        self.steps = {}  # descriptor -> the step it was opened for
        self.lists = {}  # listing descriptor -> the directory it lists
        # Directories whose listing was closed with no lookup in them since.
        self.just_listed = set()
        self.emptied = False
        self.done = False
        self.kinds_seen = set()

    def role(self, first):
        return "cwd" if first.startswith('"') else self.roles.get(first)

    @staticmethod
    def directory(first):
        return "AT_FDCWD" if first.startswith('"') else first

    def fresh(self, first):
        return self.directory(first) in self.just_listed

    def match(self, kind, first, name, tokens):
        on = self.role(first)
        fresh = self.fresh(first)
        for row in STEPS:
            ons = row.on if isinstance(row.on, tuple) else (row.on,)
            if (row.kind == kind and (row.on is None or on in ons)
                    and (row.after is None or row.after in self.kinds_seen)
                    and re.fullmatch(row.name, name)
                    and (row.fresh is None or row.fresh == fresh)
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

    def follow(self, row, first, step, result):
        if row.name not in ("", r"\."):
            self.looked_up[first] = step
            self.just_listed.discard(self.directory(first))
        if row.kind in ("write", "writev") and result.isdigit():
            self.offsets[first] = self.offsets.get(first, 0) + int(result)
        if row.kind == "truncate" and self.role(first) == "in place" and (
                result == "0"):
            self.emptied = True
        if row.kind == "close":
            self.roles.pop(first, None)
            self.steps.pop(first, None)
            self.just_listed.discard(first)
            listed = self.lists.pop(first, None)
            if listed is not None:
                self.just_listed.add(listed)
        if row.gives and result.isdigit():
            self.roles[result] = row.gives
            self.steps[result] = step
            self.offsets.pop(result, None)
            if row.gives == "listing":
                self.lists[result] = self.directory(first)
        if row.ends and result == "0":
            self.done = True
        self.kinds_seen.add(row.kind)


def shown_name(row, step):
    """The name a cause line gives for a failure of `row`'s call at
    `step`."""
    if step < 600:
        return SHOWN_HANDOFF
    return SHOWN_ASKED if row.walk else SHOWN_FOUND


def classify(trace_lines):
    """Returns the calls to inject, and the traced lines that no row of
    STEPS describes."""
    counts = {}
    calls = []
    unknown = []
    started = False
    trace = Trace()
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
        if trace.done:
            # After the batch is in place nothing may fail the run.
            calls.append(Call(name, counts[name], None,
                              {e: OK for e in INJECT[kind]}, what))
            continue
        row = trace.match(kind, first, entry, tokens)
        step = trace.step_of(row, first, data) if row else None
        if step is None:
            unknown.append(what)
            continue
        expected = dict(row.outcomes)
        if normal_errno:
            # The answer it gets anyway: the run goes as it does normally.
            expected[normal_errno] = OK
        calls.append(Call(name, counts[name], step, expected, what, row,
                          entry, trace.fresh(first), shown_name(row, step),
                          trace.emptied or row.kind == "truncate"))
        trace.follow(row, first, step, result)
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

    def entries(self):
        """The entries the batch's directory is to hold after a run: the
        batch, and in place its second name; never a hidden file."""
        return ["LINK.BAT", "ZIRI.BAT"] if self.in_place else ["ZIRI.BAT"]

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
    st = os.stat(os.path.join(work, OUT_DIR, "ZIRI.BAT"))
    return not owner or (st.st_uid, st.st_gid) == owner


class Ending(NamedTuple):
    """What the user of a run is to see at its end: its status (0, or the
    error number); where it stops, the report's step and the name its cause
    line gives; the batch, one of `batches`."""
    status: int
    step: object = None
    name: bytes = None
    batches: tuple = (NEW_BATCH,)


SUCCESS = Ending(0)
BATCH_NAMES = {OLD_BATCH: "the old batch", NEW_BATCH: "the new batch",
               b"": "empty"}


def left_after_stop(emptied):
    """The batches a stop may leave: the old one whole; where it was
    emptied in place already, the old one or an empty one."""
    return (OLD_BATCH, b"") if emptied else (OLD_BATCH,)


def ending_of(call, outcome):
    if outcome == OK:
        return SUCCESS
    return Ending(outcome, call.step, call.shown,
                  left_after_stop(call.emptied))


def judge(row, way, work, status, err, want):
    """The failures of a run that was to end as `want` says."""
    failures = []
    entries, batch = entries_and_batch(work)
    if entries != way.entries():
        failures.append(f"{row}: left {entries}")
    if not owner_kept(work, way.owner):
        failures.append(f"{row}: the batch no longer belongs to {way.owner}")
    if want.status == 0:
        if status != 0 or err:
            failures.append(f"{row}: expected success, got status "
                            f"{status} {err!r}")
    else:
        report = f"\nError {want.status} at pgm-ctr: {want.step}\n"
        got, line = split_report(err.encode("latin-1"))
        if status != want.status or got != report.encode():
            failures.append(f"{row}: expected {report!r} status "
                            f"{want.status}, got {err!r} status {status}")
        elif isinstance(parts := cause_parts(got, line), str):
            failures.append(f"{row}: {parts}")
        elif parts[0] != want.name:
            failures.append(f"{row}: the cause line names {parts[0]!r}, "
                            f"expected {want.name!r}")
    if batch not in want.batches:
        expected = " or ".join(BATCH_NAMES[b] for b in want.batches)
        failures.append(f"{row}: the batch is {batch[:40]!r}..., expected "
                        f"{expected}")
    return failures


def normal_calls(ziri, root, way):
    """The calls of the way's normal run and the traced lines that the table
    does not know, or None with the failure where the run failed."""
    work = prepare(root, way.in_place, way.owner)
    trace = os.path.join(root, "trace")
    status, err = run(ziri, work, STRINGS + way.args(), trace)
    failed = judge(f"{way.label}: the normal run", way, work, status, err,
                   SUCCESS)
    if failed:
        return None, "; ".join(failed)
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
            failures += judge(row, way, work, status, err,
                              ending_of(call, outcome))
    return failures, injected


def size_limit_runs(ziri, root, way):
    """The batch written under a file size limit at the first and at the
    last byte of each piece, and at its whole size. The kernel takes the
    bytes before the limit, a short writev, and refuses the next call
    (EFBIG; SIGXFSZ is ignored): a full disk at the step of the piece that
    holds the byte at the limit, naming the batch found. The whole batch
    fits its own size. In place the batch is emptied before it is
    written."""
    failures = []
    limits = [(len(NEW_BATCH), SUCCESS)]
    start = 0
    left = left_after_stop(way.in_place)
    for piece, step in PIECES:
        for limit in (start, start + len(piece) - 1):
            limits.append((limit, Ending(61, step, SHOWN_FOUND, left)))
        start += len(piece)
    for limit, want in limits:
        work = prepare(root, way.in_place, way.owner)
        status, err = run(ziri, work, way.args(), file_size=limit)
        failures += judge(f"{way.label}: a file size limit of {limit} bytes",
                          way, work, status, err, want)
    return failures, len(limits)


class SignalWay(NamedTuple):
    """A way of writing whose run is held up while it writes the batch:
    strace holds the `call` (writev or write) at its `when`-th time, long
    enough for a signal to be sent. `whole` says which ending signals leave
    the new batch whole, as they wait until it is in place: "every" (in
    place: writing is not cut short), "library" (signals 32 and 33 wait
    while a named hidden file exists) or "none"; the rest leave the old
    batch."""
    way: object
    call: str
    when: int
    whole: str


def signal_runs(ziri, root, signal_ways, numbers):
    """Signals while the batch is written, in each of `signal_ways`. SIGINT
    and SIGPIPE change nothing; every other signal ends the run by that
    signal. The batch is then old (replaced: the new one never got in
    place) or whole (where the signal waits), never a part, it keeps its
    owner, and no hidden file is left, SIGKILL included where the new file
    has no name. Signals 32 and 33, which the C library keeps for itself
    and lets no handler take, wait while a named file exists. A SIGSEGV
    sent by another process ends the run like any other signal. `numbers`
    gives this machine's number of each call held."""
    failures = []
    library = [32, 33]
    ending = [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
              signal.SIGUSR2, signal.SIGALRM, signal.SIGKILL, signal.SIGSEGV,
              signal.SIGSTKFLT, signal.SIGRTMIN + 2] + library
    runs = 0
    for held in signal_ways:
        way = held.way
        for sig in [signal.SIGINT, signal.SIGPIPE] + ending:
            if held.whole != "none" and sig == signal.SIGKILL:
                # SIGKILL leaves a named file behind and cuts an in-place
                # write short: nothing can catch it.
                continue
            work = prepare(root, way.in_place, way.owner)
            cmd = ["strace", "-qq", "-o", os.devnull] + way.args() + [
                "-e", f"inject={held.call}:delay_enter=1500000:"
                f"when={held.when}", ziri, "out", "IM", "3"]
            p = subprocess.Popen(cmd, cwd=work, stdin=subprocess.DEVNULL,
                                 env=ENV, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE,
                                 start_new_session=True, preexec_fn=no_core)
            child = traced_child(p, os.path.join(work, OUT_DIR),
                                 numbers[held.call])
            row = (f"{way.label}: {signal_name(sig)} during {held.call} "
                   f"#{held.when}")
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
            if entries != way.entries():
                failures.append(f"{row}: left {entries}")
            if not owner_kept(work, way.owner):
                failures.append(f"{row}: the batch no longer belongs to "
                                f"{way.owner}")
            if sig in (signal.SIGINT, signal.SIGPIPE):
                if status != 0 or err or batch != NEW_BATCH:
                    failures.append(f"{row}: status {status} {err!r}")
                continue
            if status != 128 + sig:
                failures.append(f"{row}: status {status}, expected "
                                f"{128 + sig}")
            waits = held.whole == "every" or (held.whole == "library"
                                              and sig in library)
            want = NEW_BATCH if waits else OLD_BATCH
            if batch != want:
                failures.append(f"{row}: the batch is {batch[:40]!r}..., "
                                f"expected {BATCH_NAMES[want]}")
    return failures, runs


def signal_name(sig):
    if sig >= signal.SIGRTMIN:
        return f"SIGRTMIN+{sig - signal.SIGRTMIN}"
    try:
        return signal.Signals(sig).name
    except ValueError:
        return f"signal {sig}"


def no_core():
    """A run ended by SIGSEGV or SIGQUIT leaves no core file; it starts with
    every signal it is sent at its default, as a run under nohup or from a
    background job would not (a signal ignored at the start stays
    ignored)."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    for sig in range(1, signal.SIGRTMAX + 1):
        if sig not in (signal.SIGKILL, signal.SIGSTOP, 32, 33):
            signal.signal(sig, signal.SIG_DFL)


def held_at(calls, pick, action):
    """The tampering `action` at the first of `calls` that `pick` takes, or
    None."""
    for call in calls:
        if call.row is not None and pick(call):
            return Held(call.name, action, call.n)
    return None


def held_in_run(ziri, root, way, pick, action, missing):
    """The tampering `action` at the first call of the way's normal run that
    `pick` takes; else None and the failure, which says the run `missing`
    where the run was sound."""
    found, failure = normal_calls(ziri, root, way)
    held = held_at(found[0], pick, action) if found else None
    if held is None:
        return None, failure or f"{way.label}: the normal run {missing}"
    return held, None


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


def traced_child(p, out_dir, number):
    """The pid of strace's traced child, once it is held up in a call to
    the batch (a call of this machine's `number` that lasts, to a
    descriptor of a file in `out_dir`)."""
    deadline = time.monotonic() + 10
    held = 0
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{p.pid}/task/{p.pid}/children") as f:
                child = int(f.read().split()[0])
            with open(f"/proc/{child}/syscall") as f:
                fields = f.read().split()
            in_write = int(fields[0]) == number and os.readlink(
                f"/proc/{child}/fd/{int(fields[1], 16)}").startswith(
                    out_dir + os.sep)
        except (OSError, IndexError, ValueError):
            in_write = False
        held = held + 1 if in_write else 0
        if held == 5:
            return child
        time.sleep(0.02)
    return None


class Found(NamedTuple):
    """The first call that `pick` takes of a normal run: the usual way's
    (the first write path's), or with `own` the way's own, whose calls differ
    from the usual way's. `action` is the tampering held there in every
    run (none where only the call is wanted); `missing` says what the
    normal run lacks where no call is taken."""
    pick: object
    missing: str
    action: str = ""
    own: bool = False


# The unnamed file refused, so that a named one is made. Its open is failed
# no other way here: the unit tests fail it in-process.
REFUSED = Found(lambda call: call.row.gives == "unnamed",
                "makes no unnamed file", "error=EOPNOTSUPP")
# OUTDIR's spelling on disk, opened where no listing of the current
# directory came right before (kept from the listing made for the hand-off
# file), gone when it is opened: the directory is listed anew.
GONE = Found(lambda call: call.row.gives == "directory"
             and call.entry == OUT_DIR and not call.fresh,
             "opens OUTDIR by no spelling it kept", "error=ENOENT")
# In place piece by piece, the write of line 2, with line 1 written.
LINE_2 = Found(lambda call: call.row.kind == "write" and call.step == 621,
               "writes no line 2 on its own", own=True)


class SignalHold(NamedTuple):
    """Signal runs of a path, held up in the `call` at its `when`-th time
    (a number, or the call Found in the way's normal run), with the new
    batch whole after the signals `whole` says (see SignalWay); with
    `piece_by_piece` in the path's way of writing piece by piece."""
    call: str
    when: object
    whole: str
    piece_by_piece: bool = False


class WritePath(NamedTuple):
    """A way of writing the batch, and the runs made on it: each call of
    its normal run failed (`faults`), and again with every writev failing
    (`piece_by_piece`); file size limits (`size_limits`); the signal runs
    `signals`. Every run of the way holds the tamperings `found`. Another
    user's batch (an `owner`) takes root to make."""
    way: Way
    found: tuple = ()
    faults: bool = True
    piece_by_piece: bool = False
    size_limits: bool = False
    signals: tuple = ()


THEIRS = (OTHER_ID, OTHER_ID)
# The ways of writing and what is run on each; the first is the usual way.
WRITE_PATHS = [
    WritePath(Way("replace", False),
              piece_by_piece=True, size_limits=True,
              signals=(SignalHold("writev", 1, "none"),)),
    WritePath(Way("named", False), found=(REFUSED,),
              piece_by_piece=True, size_limits=True,
              signals=(SignalHold("writev", 1, "library"),)),
    WritePath(Way("in place", True),
              piece_by_piece=True, size_limits=True,
              signals=(SignalHold("writev", 1, "every"),
                       SignalHold("write", LINE_2, "every",
                                  piece_by_piece=True))),
    # Nothing can name the unnamed file (no capability, no /proc): it is
    # copied to a named hidden file.
    WritePath(Way("named copy", False,
                  (Held("linkat", "error=ENOENT", "1+"),)),
              piece_by_piece=True, size_limits=True),
    # Another user's batch, replaced with its owner set back: only the
    # calls that this adds to the usual way are failed (the ids that stand
    # for nobody are read, and the owner set back).
    WritePath(Way("owner set back", False, owner=THEIRS,
                  kinds=("chmod", "chown"), roles=("overflow id",)),
              piece_by_piece=True, size_limits=True),
    WritePath(Way("listed anew", False), found=(GONE,)),
    # A named hidden file for another user's batch: its run makes calls of
    # its own first (the ids that stand for nobody are read), so the
    # unnamed file is found in it.
    WritePath(Way("named, another user's batch", False, owner=THEIRS),
              found=(REFUSED._replace(own=True),), faults=False,
              signals=(SignalHold("writev", 1, "library"),)),
]


def find(ziri, root, found, way, usual):
    """The Held at the call `found` picks, in `usual` (the usual way's
    calls) or in the way's own normal run; else None and the failure."""
    if found.own:
        return held_in_run(ziri, root, way, found.pick, found.action,
                           found.missing)
    held = held_at(usual, found.pick, found.action)
    if held is None:
        usual_way = WRITE_PATHS[0].way
        return None, f"{usual_way.label}: the normal run {found.missing}"
    return held, None


def held_ways(ziri, root, paths, usual):
    """Each path's way, holding what its row finds (None where that is not
    found), and the failures that say what was not."""
    ways, failures = [], []
    for path in paths:
        way = path.way
        for found in path.found:
            held, failure = find(ziri, root, found, way, usual)
            if failure:
                failures.append(failure)
            way = way._replace(held=way.held + (held,))
        ways.append(way)
    return ways, failures


def fault_runs(ziri, root, paths, ways):
    """The matrix of each way its path fails calls in, and the size limit
    runs; skipped where a held tampering was not found."""
    failures, injected = [], 0
    matrices = [way for path, way in zip(paths, ways) if path.faults] + [
        way.piece_by_piece()
        for path, way in zip(paths, ways) if path.piece_by_piece]
    limited = [way for path, way in zip(paths, ways) if path.size_limits]
    for runs, chosen in ((matrix, matrices), (size_limit_runs, limited)):
        for way in chosen:
            if None not in way.held:
                failed, count = runs(ziri, root, way)
                failures += failed
                injected += count
    return failures, injected


def signal_ways(ziri, root, paths, ways):
    """The SignalWay of each of the paths' signal holds, and the failures
    where the call to hold was not found."""
    held_up, failures = [], []
    for path, way in zip(paths, ways):
        if None in way.held:
            continue
        for hold in path.signals:
            held_way = way.piece_by_piece() if hold.piece_by_piece else way
            when = hold.when
            if isinstance(when, Found):
                held, failure = find(ziri, root, when, held_way, None)
                if held is None:
                    failures.append(failure)
                    continue
                when = held.when
            held_up.append(SignalWay(held_way, hold.call, when, hold.whole))
    return held_up, failures


def main():
    emulator, args = take_emulator(sys.argv[1:])
    if len(args) != 1:
        print(__doc__)
        return 2
    if emulator:
        print(skip_note(emulator, "the fault matrix",
                        "strace would fail the emulator's own calls, "
                        "not ziri's"))
        return SKIP
    if shutil.which("strace") is None:
        print("strace is not installed: skipped")
        return SKIP
    ziri = os.path.abspath(args[0])
    numbers = {}
    for call in ("writev", "write"):
        numbers[call], why = system_call_number(call)
    skipped = []
    paths = WRITE_PATHS
    if os.geteuid() != 0:
        paths = [path for path in paths if not path.way.owner]
        skipped.append("another user's batch: it takes root to make")
    if None in numbers.values():
        # The runs are held up in a call, which only its number shows.
        skipped.append(f"the signal runs: no number of writev or write "
                       f"on this machine ({why})")
        # A path left with nothing to run makes no normal run either.
        paths = [path._replace(signals=()) for path in paths]
        paths = [path for path in paths
                 if path.faults or path.piece_by_piece or path.size_limits]
    with tempfile.TemporaryDirectory(prefix="ziri-faults-") as root:
        usual, failure = normal_calls(ziri, root, WRITE_PATHS[0].way)
        if failure:
            print("FAIL", failure)
            return 1
        ways, failures = held_ways(ziri, root, paths, usual[0])
        faulty, injected = fault_runs(ziri, root, paths, ways)
        held_up, unfound = signal_ways(ziri, root, paths, ways)
        signalled, runs = signal_runs(ziri, root, held_up, numbers)
        failures += faulty + unfound + signalled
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
