# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Standard streams that are closed, full or gone, file size limits, a
report that stalls, FIFOs and a lease as the hand-off file, the umask."""
import errno
import os

from .fixtures import (ClosedStandard, Dir, Fifo, FifoWriter, File,
                       FileSizeLimit, Inject, Leased, Lists, StderrGone,
                       StderrStalled, StdoutClosed, StdoutFull, StdoutGone,
                       Holds, Umask)
from .harness import Reported, Row
from .layouts import (BATCH, EMPTIED, HAND_OFF, HANDOFF, IM, NEW_BATCH, OLD,
                      OLD_KEPT, SECOND_LINK, WITH_OLD, cause_line)


def write_error(err):
    """What --help or --version says where standard output fails them."""
    return f"ziri: write error: {os.strerror(err)}\n".encode()


FIFO_HANDOFF = [Dir("work"), Fifo("work/dobbs.bat"), Dir("out"),
                File("out/ZIRI.BAT", OLD)]
FIRST_LINE = "writing line 1 (@ECHO OFF)"

ROWS = [
    # Writes into a pipe whose reader has gone are failed writes.
    Row("the error report into a pipe without a reader",
        HAND_OFF + [StderrGone()], ["nowhere", "IM", "3"], 76, None,
        [Lists("work", ["dobbs.bat"]), Lists("out", [])]),
    Row("a file size limit of 0, the report into a pipe without a reader",
        WITH_OLD + [FileSizeLimit(0), StderrGone()], IM, 61, None, OLD_KEPT),
    Row("a file size limit of 0", WITH_OLD + [FileSizeLimit(0)], IM, 61,
        b"\nError 61 at pgm-ctr: 611\n", OLD_KEPT,
        cause=cause_line(FIRST_LINE, "../out/ZIRI.BAT", errno.EFBIG)),
    *[Row(f"{option} into {where}", [stream], [option], 1,
          write_error(err), cwd=".")
      for where, stream, err in [
          ("a full device", StdoutFull(), errno.ENOSPC),
          ("a pipe without a reader", StdoutGone(), errno.EPIPE)]
      for option in ("--help", "--version")],
    Row("the batch to CONS: into a pipe without a reader",
        HAND_OFF + [StdoutGone()], ["CONS:", "IM", "3"], Reported(611),
        after=[Lists("work", ["dobbs.bat"])],
        cause=cause_line(FIRST_LINE, "CONS:\\ZIRI.BAT", errno.EPIPE)),

    # An error stop puts the batch right before it reports: a report that
    # stalls holds neither half a batch nor a hidden file, and SIGTERM ends
    # the run. The batch goes out in one gathering write; a file size limit
    # of 30 bytes lets it take lines 1 and 2, then the file is full at line
    # 3's text.
    Row("a failed write in place, the report into a full pipe",
        SECOND_LINK + [FileSizeLimit(30), StderrStalled(EMPTIED)], IM, 143,
        None, EMPTIED, timeout=5),
    *[Row(f"a file size limit of {limit} bytes",
          WITH_OLD + [FileSizeLimit(limit)], IM, 61,
          f"\nError 61 at pgm-ctr: {location}\n".encode(), OLD_KEPT,
          cause=cause_line(step, "../out/ZIRI.BAT", errno.EFBIG))
      for limit, location, step in (
          (30, 631, "writing line 3 (frame)"),
          (73, 632, "writing the CR LF of line 3"),
          (len(BATCH) - 1, 662, "writing the CR LF of line 6"))],
    Row("a failed rename, the report into a full pipe",
        WITH_OLD + [StderrStalled(OLD_KEPT), Inject("renameat", "EIO")], IM,
        143, None, OLD_KEPT, timeout=5),

    # A new batch never starts read-only.
    Row("umask 277, run twice", HAND_OFF + [Umask(0o277)], IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, 0o600), Lists("out", ["ZIRI.BAT"])],
        runs=2),

    # A FIFO as the hand-off file.
    Row("a FIFO without a writer as the hand-off file", FIFO_HANDOFF, IM, 62,
        b"\nError 62 at pgm-ctr: 203\n", OLD_KEPT, timeout=5,
        cause=cause_line("IM: reading the hand-off line", "dobbs.bat",
                         "empty")),
    Row("Ctrl+C while reading a FIFO whose writer never writes",
        FIFO_HANDOFF + [FifoWriter("work/dobbs.bat", interrupt=True)], IM,
        130, b"", OLD_KEPT, timeout=5),
    Row("a FIFO whose writer sends a line ending in a lone CR, then waits",
        [Dir("work"), Fifo("work/dobbs.bat"), Dir("out"),
         FifoWriter("work/dobbs.bat", HANDOFF.removesuffix(b"\n"))], IM, 0,
        b"", NEW_BATCH, timeout=2),

    # A hand-off file under a lease (a file server's oplock) is waited for.
    Row("a hand-off file under another process's write lease",
        HAND_OFF + [Leased("work/dobbs.bat")], IM, 0, b"", NEW_BATCH),

    # Closed standard descriptors.
    Row("descriptors 0, 1 and 2 closed", WITH_OLD + [ClosedStandard()], IM, 0,
        None, NEW_BATCH),
    Row("the batch to CONS: with standard output closed",
        HAND_OFF + [StdoutClosed()], ["CONS:", "IM", "3"], Reported(611),
        after=[Lists("work", ["dobbs.bat"])],
        cause=cause_line(FIRST_LINE, "CONS:\\ZIRI.BAT", errno.EBADF)),
    # A closed standard output is /dev/null opened for reading: writes to
    # it fail.
    Row("--help with standard output closed", [StdoutClosed()], ["--help"],
        1, write_error(errno.EBADF), cwd="."),
]
