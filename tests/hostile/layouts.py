# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""What the tables share: the hand-off line and the batch it gives, the
usual layouts and what a kept or a new batch looks like afterwards, and the
line after a report."""
import os

from .fixtures import Dir, File, HardLink, Holds, Lists, Symlink
from .harness import OTHER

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
WRITTEN_IN_PLACE = [Holds("out/ZIRI.BAT", BATCH, same_inode=True),
                    Holds("keep/COPY.BAT", BATCH, same_inode=True),
                    Lists("out", ["ZIRI.BAT"])]
DENIED_AT_OPEN = b"\nError 75 at pgm-ctr: 602\n"
DENIED_AT_HANDOFF = b"\nError 75 at pgm-ctr: 202\n"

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


def cause_line(step, name, cause):
    """The line after a report: the step, the name, the cause; an errno
    stands for the system's message, as this language's strerror gives."""
    if isinstance(cause, int):
        cause = os.strerror(cause)
    named = f" ({name})" if name else ""
    return f"ziri: {step}{named}: {cause}\n".encode()


BATCH_OPEN = "opening the launch batch for writing"
HANDOFF_OPEN = "IM: opening the hand-off file"

# The words of the refusals of whom to believe, and what the cause goes on
# with: the directory whose people made the refusal, and what a sysop can do
# about it, for the batch or for the hand-off file.
MOVED_HERE = "a file others may have moved here"
ANOTHERS_LINK = "another user's link"
SECOND_NAME = "a second name that anyone may have made"
ONLY_ITS_OWNER = "let only its owner write there"
OWN_OUTDIR = ONLY_ITS_OWNER + ", or give an OUTDIR only you write"
READ_BY_WRITERS = ONLY_ITS_OWNER + ", or let all who write there read the file"


def others_write(directory, remedy=OWN_OUTDIR):
    """After a refusal: others may write `directory`."""
    return f"; others may write '{directory}': {remedy}"


def another_users(directory, remedy="give an OUTDIR only you write"):
    """After a refusal: `directory` is another user's."""
    return f"; '{directory}' is another user's: {remedy}"


def links_place(directory, writing=True):
    """After another user's link: the directory that holds it."""
    remedy = ("remove it, or give another OUTDIR" if writing
              else "put the file itself there")
    return f"; in '{directory}': {remedy}"
