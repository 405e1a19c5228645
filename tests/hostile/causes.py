# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""What the line after the report says, one row per cause."""
import errno

from .fixtures import AsUser, Dir, File, FileSizeLimit
from .harness import OTHER, Row
from .layouts import (ANOTHERS_LINK, BATCH_OPEN, DENIED_AT_OPEN, HAND_OFF, IM,
                      LONG_OUTDIR, LONG_SETUP, OTHERS_LINK, SHARE, SHARE_IM,
                      VICTIM, WITH_OLD, cause_line, links_place, others_write)

ROWS = [
    Row("the cause: no hand-off file", [Dir("work"), Dir("out")], IM, 53,
        b"\nError 53 at pgm-ctr: 202\n",
        cause=cause_line("IM: opening the hand-off file",
                         "dobbs.bat in {cwd}", errno.ENOENT)),
    Row("the cause: an empty hand-off file",
        [Dir("work"), File("work/dobbs.bat", b""), Dir("out")], IM, 62,
        b"\nError 62 at pgm-ctr: 203\n",
        cause=cause_line("IM: reading the hand-off line", "dobbs.bat",
                         "empty")),
    Row("the cause: a directory the user may not write",
        HAND_OFF + [AsUser(OTHER)], IM, 75, DENIED_AT_OPEN,
        cause=cause_line(BATCH_OPEN, "../out/ZIRI.BAT", errno.EACCES)),
    Row("the cause: the batch is a directory",
        HAND_OFF + [Dir("out/ZIRI.BAT")], IM, 75, DENIED_AT_OPEN,
        cause=cause_line(BATCH_OPEN, "../out/ZIRI.BAT", "is a directory")),
    Row("the cause: the file is full", WITH_OLD + [FileSizeLimit(0)], IM, 61,
        b"\nError 61 at pgm-ctr: 611\n",
        cause=cause_line("writing line 1 (@ECHO OFF)", "../out/ZIRI.BAT",
                         errno.EFBIG)),
    Row("the cause: a name over 255 bytes", LONG_SETUP,
        [LONG_OUTDIR, "IM", "3"], 64, b"\nError 64 at pgm-ctr: 602\n",
        cause=cause_line(BATCH_OPEN, (LONG_OUTDIR + "\\ZIRI.BAT")[:200],
                         "name longer than 255 bytes")),
    Row("the cause: a drive letter", HAND_OFF, ["C:\\BBS", "IM", "3"], 68,
        b"\nError 68 at pgm-ctr: 602\n",
        cause=cause_line(BATCH_OPEN, "C:\\BBS\\ZIRI.BAT",
                         "a drive letter; give the Linux directory that the "
                         "emulator mounts as C:")),
    Row("the cause: another user's link in a sticky directory",
        SHARE + [OTHERS_LINK], SHARE_IM, 75, DENIED_AT_OPEN,
        cause=cause_line(BATCH_OPEN, "../share/ZIRI.BAT",
                         ANOTHERS_LINK + others_write("../share"))),
    Row("the cause: behind another user's link, root's read-only file",
        HAND_OFF + [Dir("victim"), File("victim/some.conf", VICTIM, 0o444),
                    Dir("share", uid=OTHER), OTHERS_LINK],
        SHARE_IM, 75, DENIED_AT_OPEN,
        cause=cause_line(BATCH_OPEN, "../share/ZIRI.BAT",
                         ANOTHERS_LINK + links_place("../share"))),
    Row("the cause: a name with a newline and an escape", HAND_OFF,
        ["a\nb\x1b[2J", "IM", "3"], 76, b"\nError 76 at pgm-ctr: 602\n",
        cause=cause_line(BATCH_OPEN, "a\\nb\\x1b[2J/ZIRI.BAT",
                         "'a\\nb\\x1b[2J' does not exist (ziri makes no "
                         "directories)")),
]
