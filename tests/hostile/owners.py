# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Whose batch it is, and so how it is written: in place to keep its owner
or its other names, or replaced taking nothing from it; the groups of the
user who runs; set-id modes; locks and FIFOs as the batch."""
import errno

from .fixtures import (AsUser, CapsDropped, Dir, Fifo, File, FullFifo, Holds,
                       Inject, Lists, Locked, NoHidden, RootUserNamespace)
from .harness import OTHER, Row
from .layouts import (BATCH, BATCH_OPEN, DENIED_AT_OPEN, HAND_OFF, HANDOFF, IM,
                      OLD, SECOND_LINK, WRITTEN_IN_PLACE, cause_line)

# Groups that OTHER is not in unless a row gives them as its supplementary
# groups; no names needed.
GROUP_A, GROUP_B = 4201, 4202
USERS_OUT = [Dir("work"), File("work/dobbs.bat", HANDOFF),
             Dir("out", uid=OTHER)]

ROWS = [
    # Batches that must be written in place to keep their identity.
    Row("another user's batch 0666 in a directory that user cannot write",
        HAND_OFF + [File("out/ZIRI.BAT", OLD, 0o666, uid=OTHER),
                    AsUser(OTHER)], IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, 0o666, OTHER, same_inode=True),
         Lists("out", ["ZIRI.BAT"])]),
    # Anyone may have moved root's file onto the name in a directory 0777:
    # it lends nothing, and the user's own batch takes its place.
    Row("root's batch 0666 in a directory 0777, run by another user",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), Dir("out", 0o777),
         File("out/ZIRI.BAT", OLD, 0o666, uid=0), AsUser(OTHER)], IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, 0o644, OTHER, new_inode=True),
         Lists("out", ["ZIRI.BAT"]), NoHidden()]),
    Row("a batch with a second hard link", SECOND_LINK, IM, 0, b"",
        WRITTEN_IN_PLACE + [Lists("keep", ["COPY.BAT"])]),

    # Whether root may give the new batch the old one's owner is learnt
    # from the calls: where it may not, the old batch is written in place,
    # staying its owner's with the mode they chose; where it may, the mode
    # is set while the new file is still root's.
    *[Row(f"another user's batch 0{mode:o}, {how}",
          HAND_OFF + [File("out/ZIRI.BAT", OLD, mode, uid=OTHER), way],
          IM, 0, b"", [Holds("out/ZIRI.BAT", BATCH, mode, OTHER,
                             same_inode=in_place),
                       Lists("out", ["ZIRI.BAT"]), NoHidden()])
      for mode, how, in_place, way in [
          (0o6755, "its owner refused", True, Inject("fchown", "EPERM")),
          (0o664, "root without CAP_CHOWN", True, CapsDropped("chown")),
          (0o640, "root without CAP_FOWNER", False, CapsDropped("fowner"))]],
    # In a user namespace that does not map it, the owner shows as the
    # overflow id, which is nobody: the batch lends nothing.
    Row("another user's batch 0666, root in a user namespace that does not "
        "map its owner",
        HAND_OFF + [File("out/ZIRI.BAT", OLD, 0o666, uid=OTHER),
                    RootUserNamespace()], IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, 0o644, 0, new_inode=True),
         Lists("out", ["ZIRI.BAT"]), NoHidden()]),
    # A launch batch is never set-user-ID, set-group-ID or sticky.
    *[Row(f"our own batch {mode:04o} is replaced by one {mode & 0o777:04o}",
          HAND_OFF + [File("out/ZIRI.BAT", OLD, mode)], IM, 0, b"",
          [Holds("out/ZIRI.BAT", BATCH, mode & 0o777),
           Lists("out", ["ZIRI.BAT"]), NoHidden()])
      for mode in (0o4755, 0o2755, 0o1644)],

    # A user's batch, judged by the groups the user is in: fchown tells
    # whether the old group may be set back, so a batch of a group the
    # user is not in is written in place and keeps its group; one of the
    # user's own primary or any supplementary group is replaced.
    *[Row(f"a user's batch 0664 of {whose}, run by the user{how}",
          USERS_OUT + [File("out/ZIRI.BAT", OLD, 0o664, uid=OTHER, gid=gid),
                       AsUser(OTHER, groups)], IM, 0, b"",
          [Holds("out/ZIRI.BAT", BATCH, 0o664, OTHER, gid=gid,
                 same_inode=not replaced, new_inode=replaced),
           Lists("out", ["ZIRI.BAT"]), NoHidden()])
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
          [Dir("work"), File("work/dobbs.bat", HANDOFF), out,
           AsUser(OTHER, groups)], IM, status,
          DENIED_AT_OPEN if status else b"",
          ([Holds("out/ZIRI.BAT", BATCH, 0o644, OTHER, gid=OTHER),
            Lists("out", ["ZIRI.BAT"])] if status == 0
           else [Lists("out", [])]) + [NoHidden()],
          cause=None if status == 0 else cause_line(
              BATCH_OPEN, "../out/ZIRI.BAT", errno.EACCES))
      for where, out, groups, status in [
          ("root's directory 0755", Dir("out"), (), 75),
          ("root's directory 0775 of a group the user is not in",
           Dir("out", 0o775, gid=GROUP_A), (GROUP_B,), 75),
          ("root's directory 0775 of the user's own group",
           Dir("out", 0o775, gid=OTHER), (), 0),
          ("root's directory 0775 of the user's supplementary group",
           Dir("out", 0o775, gid=GROUP_A), (GROUP_A,), 0)]],

    # Another process's lock on a batch written in place: 70 at once, the
    # batch and its other name byte for byte.
    *[Row(f"a batch written in place, {how} by another process",
          SECOND_LINK + [Locked("out/ZIRI.BAT", shared)], IM, 70,
          b"\nError 70 at pgm-ctr: 602\n",
          [Holds("out/ZIRI.BAT", OLD, same_inode=True),
           Holds("keep/COPY.BAT", OLD, same_inode=True),
           Lists("out", ["ZIRI.BAT"]), NoHidden()], timeout=3,
          cause=cause_line(BATCH_OPEN, "../out/ZIRI.BAT",
                           "locked by another process"))
      for how, shared in [("locked", False), ("share-locked", True)]],

    # Our own FIFO as the batch: without a reader 71 at once; with a reader
    # whose pipe is full, the run waits until it drains.
    Row("our own FIFO as the batch, without a reader",
        HAND_OFF + [Fifo("out/ZIRI.BAT")], IM, 71,
        b"\nError 71 at pgm-ctr: 602\n", [Lists("out", ["ZIRI.BAT"])],
        timeout=3,
        cause=cause_line(BATCH_OPEN, "../out/ZIRI.BAT", errno.ENXIO)),
    Row("our own FIFO as the batch, its pipe full until the reader drains it "
        "a second later",
        HAND_OFF + [FullFifo("out/ZIRI.BAT", BATCH)], IM, 0, b"",
        [Lists("out", ["ZIRI.BAT"])], timeout=5),
]
