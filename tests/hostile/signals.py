# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Signals and interrupted calls: every signal whose default action ends a
process, sent while the batch is written each way; Ctrl+C at start-up,
while the hand-off file is opened or read; signals ignored from the start;
calls that return EINTR or refuse to copy a mode."""
import os
import resource
import signal

from .fixtures import (CallHolding, Dir, Fifo, FifoWriter, File, HeldAt,
                       Holds, Ignored, Inject, InterruptAfter, Leased,
                       NoHidden, Nohup, SignalAtWrite, StderrTerminal, send)
from .harness import Row, SideBySide
from .layouts import (IM, NEW_BATCH, OLD, OLD_KEPT, SECOND_LINK, WITH_OLD,
                      WRITTEN_IN_PLACE, BATCH, HANDOFF)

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


def unnamed_refused():
    """The unnamed file refused: the batch is written to a named one."""
    return Inject("openat", "EOPNOTSUPP", CallHolding("O_TMPFILE"))


# The ways a batch is written: the setup and the failure that forces the
# way (the unnamed file refused), and what a new and an old batch look like.
SIGNAL_WAYS = {
    UNNAMED: (lambda: WITH_OLD, NEW_BATCH, OLD_KEPT),
    NAMED: (lambda: WITH_OLD + [unnamed_refused()], NEW_BATCH, OLD_KEPT),
    IN_PLACE: (lambda: SECOND_LINK, WRITTEN_IN_PLACE, None),
}


def signal_rows(way):
    """Each ending signal sent while the batch is written `way`: the run
    ends by it (128 + N) with the old batch, or the new one where signals
    are held off, and no hidden file; SIGINT, SIGPIPE and SIGXFSZ change
    nothing. SIGKILL only for the unnamed file, which it leaves nothing
    of: it leaves a named file behind and cuts an in-place write short."""
    setup, new, old = SIGNAL_WAYS[way]
    rows = []
    for sig in ending_signals():
        if sig == signal.SIGKILL and way != UNNAMED:
            continue
        held_off = way == IN_PLACE or (way == NAMED and sig in LIBRARY_SIGNALS)
        status, after = ((0, new) if sig in SIGNALS_TAKEN
                         else (128 + sig, new if held_off else old))
        # A run killed says nothing; strace may (of the killed wait).
        stderr = None if sig == signal.SIGKILL else b""
        rows.append(Row(f"{signal_name(sig)} while {way} is written",
                        setup() + [SignalAtWrite(sig)], IM, status, stderr,
                        after + [NoHidden()]))
    return rows


FIFO_HANDOFF = [Dir("work"), Fifo("work/dobbs.bat"), Dir("out"),
                File("out/ZIRI.BAT", OLD)]
AT_START_UP = Inject("rt_sigaction", "signal=SIGINT", 2)

ROWS = [
    # Every signal whose default action ends a process, sent while the
    # batch is written, each way.
    *[SideBySide(f"every ending signal while {way} is written",
                 signal_rows(way)) for way in SIGNAL_WAYS],
    # The C library's own two signals are held off too.
    *[Row(f"signal {sig} while the batch is written in place",
          SECOND_LINK + [Inject("writev", f"signal={sig}", 1)],
          IM, 128 + sig, b"",
          [Holds("out/ZIRI.BAT", BATCH, same_inode=True),
           Holds("keep/COPY.BAT", BATCH, same_inode=True)])
      for sig in LIBRARY_SIGNALS],
    # Signals are held off from before the new file is named until it is
    # in place: a SIGTERM meanwhile ends the run with the new batch whole.
    Row("SIGTERM while the run is held at linkat",
        WITH_OLD + [HeldAt("linkat", send(signal.SIGTERM))], IM, 143, b"",
        NEW_BATCH + [NoHidden()]),
    Row("SIGTERM while the run is held at the rename of the named hidden "
        "file", WITH_OLD + [HeldAt("renameat", send(signal.SIGTERM)),
                            unnamed_refused()], IM, 143, b"",
        NEW_BATCH + [NoHidden()]),
    # A signal ignored at the start stays ignored.
    Row("SIGHUP while the named hidden file is written, started under nohup",
        WITH_OLD + [unnamed_refused(), SignalAtWrite(signal.SIGHUP), Nohup()],
        IM, 0, b"", NEW_BATCH + [NoHidden()]),
    Row("SIGINT while reading a FIFO hand-off file, SIGINT ignored from the "
        "start (a background job)",
        FIFO_HANDOFF + [FifoWriter("work/dobbs.bat", interrupt=True,
                                   after=HANDOFF), Ignored(signal.SIGINT)],
        IM, 0, b"", NEW_BATCH, timeout=5),
    # Ctrl+C at start-up, before the keyword is read, ends the run: before
    # the hand-off file is opened, and before the beep of an unknown one.
    Row("SIGINT at start-up, before the keyword is read",
        WITH_OLD + [AT_START_UP], IM, 130, b"", OLD_KEPT + [NoHidden()]),
    Row("SIGINT at start-up, before an unknown keyword is read, standard "
        "error on a terminal", WITH_OLD + [AT_START_UP, StderrTerminal()],
        ["../out", "NOPE"], 130, b"", OLD_KEPT),
    # Ctrl+C from just before the hand-off file is opened until its line is
    # read ends the run at once.
    Row("Ctrl+C one second into the wait for another process's write lease "
        "on the hand-off file",
        WITH_OLD + [Leased("work/dobbs.bat", keep=True), InterruptAfter(1)],
        IM, 130, b"", OLD_KEPT + [NoHidden()], timeout=2.5),
    Row("SIGINT at the open of a FIFO hand-off file, before its read",
        FIFO_HANDOFF + [Inject("openat", "signal=SIGINT", 1,
                               path="dobbs.bat"),
                        FifoWriter("work/dobbs.bat")], IM, 130, b"", OLD_KEPT,
        timeout=3),

    # close returning EINTR has closed the descriptor.
    Row("every close returns EINTR", WITH_OLD + [Inject("close", "EINTR")],
        IM, 0, b"", NEW_BATCH),
    # File systems that keep no Unix modes: copying the old mode is refused.
    *[Row(f"copying the old batch's mode fails with {name}",
          WITH_OLD + [Inject("fchmod", name)], IM, 0, b"", NEW_BATCH, runs=2)
      for name in ("ENOSYS", "EPERM", "EOPNOTSUPP")],
]
