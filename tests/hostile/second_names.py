# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Second names (hard links). In a directory open to others a second name
proves nothing, whatever fs.protected_hardlinks says now: a link outlives
the setting, so root plants here what another user could have made (which
leaves the same on disk) and no test changes the setting. A hand-off
file, FIFO, device or link with one is refused; a file with one is
replaced, taking nothing from it, and the user is told that the other name
keeps the old batch."""
from .fixtures import (Device, Dir, FifoWithReader, File, HardLink, Holds,
                       LinksTo, Lists, NoHidden, PlantedName, Symlink)
from .harness import OTHER, Row
from .layouts import (BATCH, BATCH_OPEN, DENIED_AT_OPEN, FOREIGN, HAND_OFF,
                      MOVED_HERE, NOTES, OLD, ONLY_ITS_OWNER, SECOND_NAME,
                      SHARE_IM, VICTIM, cause_line, other_names_warning,
                      others_write)


def second_names_of_roots(where, share):
    """Rows: root's FIFO, device, link or file has a second name ZIRI.BAT in
    directory `share`, described by `where`."""
    reader = FifoWithReader("victim/fifo")
    # A link's second name adds no one: anyone there may have moved it in.
    refused = [("root's FIFO 0600 with a reader", "victim/fifo", [reader],
                [], SECOND_NAME),
               ("a device node 0600 of root's", "victim/null",
                [Device("victim/null")], [], SECOND_NAME),
               ("root's link to root's file", "victim/link",
                [File("victim/some.conf", VICTIM),
                 Symlink("victim/link", "victim/some.conf")],
                [Holds("victim/some.conf", VICTIM),
                 LinksTo("victim/link", "victim/some.conf")], MOVED_HERE)]
    base = HAND_OFF + [Dir("victim"), share]
    rows = [Row(f"another user's second name for {what} as the batch in "
                f"{where}",
                base + setup + [PlantedName("share/ZIRI.BAT", existing)],
                SHARE_IM, 75, DENIED_AT_OPEN, after + [NoHidden()],
                cause=cause_line(BATCH_OPEN, "../share/ZIRI.BAT",
                                 words + others_write("../share")))
            for what, existing, setup, after, words in refused]
    rows.append(Row(
        f"another user's second name for root's file 0600 as the batch in "
        f"{where}", base + [File("victim/notes", VICTIM, 0o600),
                            PlantedName("share/ZIRI.BAT", "victim/notes")],
        SHARE_IM, 0, other_names_warning("ZIRI.BAT"),
        [Holds("share/ZIRI.BAT", BATCH, 0o644, 0),
         Holds("victim/notes", VICTIM, 0o600, 0),
         Lists("share", ["ZIRI.BAT"]), NoHidden()]))
    return rows


ROWS = [
    # One that another user could make today: to a file of that user's
    # group.
    Row("another user's second name for root's 0660 file of that user's "
        "group as the batch in a sticky directory",
        HAND_OFF + [Dir("victim"),
                    File("victim/group.conf", VICTIM, 0o660, 0, OTHER),
                    Dir("share", 0o1777),
                    HardLink("share/ZIRI.BAT", "victim/group.conf",
                             by=OTHER)],
        SHARE_IM, 0, other_names_warning("ZIRI.BAT"),
        [Holds("share/ZIRI.BAT", BATCH, 0o644, 0, gid=0),
         Holds("victim/group.conf", VICTIM, 0o660, 0, gid=OTHER),
         Lists("share", ["ZIRI.BAT"]), NoHidden()]),
    Row("another user's second name for root's notes 0600 as dobbs.bat in "
        "root's sticky directory",
        [Dir("share", 0o1777), Dir("out"), Dir("victim"),
         File("victim/notes", NOTES, 0o600),
         PlantedName("share/dobbs.bat", "victim/notes")],
        ["../out", "FDNC", "4"], 75, b"\nError 75 at pgm-ctr: 302\n",
        [Lists("out", []), Holds("victim/notes", NOTES, 0o600, 0),
         NoHidden()], cwd="share",
        cause=cause_line("FDNC: opening the hand-off file", "dobbs.bat",
                         SECOND_NAME + others_write(".", ONLY_ITS_OWNER))),
    *[row for where, share in [
        ("root's sticky directory 1777", Dir("share", 0o1777)),
        ("root's directory 2775 of that user's group",
         Dir("share", 0o2775, gid=OTHER)),
        ("root's directory 0777", Dir("share", 0o777))]
      for row in second_names_of_roots(where, share)],
    # Even where hard links are protected now, the second name may date
    # from before: the batch is replaced, and the other name keeps the old.
    Row("root's batch 0644 with a second name of root's in root's sticky "
        "directory, protected_hardlinks 1",
        HAND_OFF + [Dir("share", 0o1777), File("share/ZIRI.BAT", OLD),
                    Dir("keep"),
                    PlantedName("keep/COPY.BAT", "share/ZIRI.BAT")],
        SHARE_IM, 0, other_names_warning("ZIRI.BAT"),
        [Holds("share/ZIRI.BAT", BATCH, 0o644, 0, new_inode=True),
         Holds("keep/COPY.BAT", OLD, 0o644, 0, same_inode=True),
         Lists("share", ["ZIRI.BAT"]), NoHidden()]),
    Row("another user's second name for root's set-user-ID program as "
        "ZIRI5.BAT in a sticky directory",
        HAND_OFF + [Dir("victim"), File("victim/prog", FOREIGN, 0o4755),
                    Dir("share", 0o1777),
                    PlantedName("share/ZIRI5.BAT", "victim/prog")],
        ["../share", "IM", "3", "5"], 0, other_names_warning("ZIRI5.BAT"),
        [Holds("share/ZIRI5.BAT", BATCH, 0o644, 0),
         Holds("victim/prog", FOREIGN, 0o4755, 0),
         Lists("share", ["ZIRI5.BAT"]), NoHidden()]),
]
