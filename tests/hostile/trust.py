# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Whom to believe, as an attacker on the same machine would try it: root
runs; OTHER (zatk) prepared the directory; OTHER2 (zvic) is a third user;
nobody, the overflow id, only where that rule is tested."""
from .fixtures import (AsUser, Dir, FifoWithReader, File, HardLink, Holds,
                       LinksTo, Lists, Locked, NoHidden, OwnUserNamespace,
                       PlantedName, Renamed, Symlink)
from .harness import NOBODY, OTHER, OTHER2, Row
from .layouts import (ANOTHERS_LINK, BATCH, BATCH_OPEN, DENIED_AT_HANDOFF,
                      DENIED_AT_OPEN, HAND_OFF, HANDOFF, HANDOFF_OPEN, IM,
                      MOVED_HERE, NEW_BATCH, NOTES, OLD, ONLY_ITS_OWNER,
                      OTHERS_LINK, READ_BY_WRITERS, SECOND_LINK, SECOND_NAME,
                      SHARE_IM, VICTIM, VICTIM_DIR, VICTIM_KEPT, another_users,
                      cause_line, links_place, other_names_warning,
                      others_write)
from .links import OTHERS_FILE

SPOOL = Dir("spool", 0o775, gid=OTHER)  # root:zatk 0775, not sticky.
SECRET = b"S 9999 y SECRETPASS\r\n"  # Root's node.cfg, 0600.
NO_SECRET = [Lists("out", [])]
# The causes where others may write the spool and may have moved the file
# there: one that some of them may not read, a link, the batch.
UNREAD_HAND_OFF = cause_line(HANDOFF_OPEN, "dobbs.bat",
                             MOVED_HERE + others_write(".", READ_BY_WRITERS))
LINKED_HAND_OFF = cause_line(HANDOFF_OPEN, "dobbs.bat",
                             MOVED_HERE + others_write(".", ONLY_ITS_OWNER))
MOVED_INTO_SPOOL = cause_line(BATCH_OPEN, "../spool/ZIRI.BAT",
                              MOVED_HERE + others_write("../spool"))
# Behind another user's link, as the hand-off file and as OUTDIR in the
# current directory.
LINK_HERE_READ = cause_line(HANDOFF_OPEN, "dobbs.bat",
                            ANOTHERS_LINK + links_place(".", writing=False))
GROUP_STICKY = Dir("share", 0o1775, gid=OTHER)  # root:zatk 1775.
# Root's 0700 directory, and zatk's own 0755 one where root runs.
ROOTS_PRIVATE = [Dir("private", 0o700), File("private/notes", NOTES, 0o600),
                 Dir("private/sub")]
ZATKS_HOME = [Dir("home", uid=OTHER), Dir("out")]
# A user's rootless container sharing the host's directories: every owner
# it cannot map shows as the overflow id, which is nobody.
ROOTLESS = [AsUser(OTHER2), OwnUserNamespace()]

ROWS = [
    # A second name outlives the setting that protected hard links.
    Row("another user's second name for root's 0644 precious as the batch "
        "in a sticky directory, planted while hard links were unprotected",
        HAND_OFF + [Dir("victim"), File("victim/precious", VICTIM),
                    Dir("share", 0o1777),
                    PlantedName("share/ZIRI.BAT", "victim/precious")],
        SHARE_IM, 0, other_names_warning("ZIRI.BAT"),
        [Holds("share/ZIRI.BAT", BATCH, 0o644, 0, new_inode=True),
         Holds("victim/precious", VICTIM, 0o644, 0),
         Lists("share", ["ZIRI.BAT"]), NoHidden()]),
    Row("another user's second name for root's 0600 FIFO as ZIRI1.BAT in a "
        "sticky directory",
        HAND_OFF + [Dir("victim"), FifoWithReader("victim/fifo"),
                    Dir("share", 0o1777),
                    PlantedName("share/ZIRI1.BAT", "victim/fifo")],
        ["../share", "IM", "3", "1"], 75, DENIED_AT_OPEN,
        [Lists("share", ["ZIRI1.BAT"]), NoHidden()],
        cause=cause_line(BATCH_OPEN, "../share/ZIRI1.BAT",
                         SECOND_NAME + others_write("../share"))),
    Row("another user's second name for root's 0600 secret as dobbs.bat in "
        "a root:zatk 0775 spool",
        [SPOOL, Dir("out"), Dir("victim"), File("victim/node.cfg", SECRET,
                                                0o600),
         PlantedName("spool/dobbs.bat", "victim/node.cfg")],
        IM, 75, DENIED_AT_HANDOFF,
        NO_SECRET + [Holds("victim/node.cfg", SECRET, 0o600, 0), NoHidden()],
        cwd="spool",
        cause=cause_line(HANDOFF_OPEN, "dobbs.bat",
                         SECOND_NAME + others_write(".", ONLY_ITS_OWNER))),
    # Where others may rename entries, a name proves nothing by its owner.
    Row("another user renames root's 0600 node.cfg to dobbs.bat in a "
        "root:zatk 0775 spool",
        [SPOOL, Dir("out"), File("spool/node.cfg", SECRET, 0o600),
         Renamed("spool/dobbs.bat", "spool/node.cfg", by=OTHER)],
        IM, 75, DENIED_AT_HANDOFF, NO_SECRET + [NoHidden()], cwd="spool",
        cause=UNREAD_HAND_OFF),
    Row("another user renames root's 0600 control FIFO onto ZIRI.BAT in a "
        "root:zatk 0775 spool",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), SPOOL,
         FifoWithReader("spool/control"),
         Renamed("spool/ZIRI.BAT", "spool/control", by=OTHER)],
        ["../spool", "IM", "3"], 75, DENIED_AT_OPEN,
        [Lists("spool", ["ZIRI.BAT"]), NoHidden()],
        cause=MOVED_INTO_SPOOL),
    # Root's own link proves nothing there either: it may have been moved.
    Row("another user renames root's link to root's 0600 node.cfg to "
        "dobbs.bat in a root:zatk 0775 spool",
        [SPOOL, Dir("out"), Dir("victim"),
         File("victim/node.cfg", SECRET, 0o600),
         Symlink("spool/nodes", "victim/node.cfg"),
         Renamed("spool/dobbs.bat", "spool/nodes", by=OTHER)],
        IM, 75, DENIED_AT_HANDOFF,
        NO_SECRET + [Holds("victim/node.cfg", SECRET, 0o600, 0), NoHidden()],
        cwd="spool", cause=LINKED_HAND_OFF),
    Row("another user renames root's link to root's 0644 file onto ZIRI.BAT "
        "in a root:zatk 0775 spool",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), SPOOL] + VICTIM_DIR + [
            Symlink("spool/conf", "victim/some.conf"),
            Renamed("spool/ZIRI.BAT", "spool/conf", by=OTHER)],
        ["../spool", "IM", "3"], 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("spool/ZIRI.BAT", "victim/some.conf"),
                       Lists("spool", ["ZIRI.BAT"]), NoHidden()],
        cause=MOVED_INTO_SPOOL),
    Row("another user moves root's link to root's 0644 file into his own "
        "sticky directory as ZIRI.BAT",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), SPOOL] + VICTIM_DIR + [
            Dir("share", 0o1777, uid=OTHER),
            Symlink("spool/conf", "victim/some.conf"),
            Renamed("share/ZIRI.BAT", "spool/conf", by=OTHER)],
        SHARE_IM, 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/ZIRI.BAT", "victim/some.conf"),
                       Lists("share", ["ZIRI.BAT"]), NoHidden()],
        cause=cause_line(BATCH_OPEN, "../share/ZIRI.BAT",
                         ANOTHERS_LINK + others_write("../share"))),
    Row("root's 0664 batch in a root:zatk 0775 spool is replaced, taking "
        "nothing",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), SPOOL,
         File("spool/ZIRI.BAT", OLD, 0o664)],
        ["../spool", "IM", "3"], 0, b"",
        [Holds("spool/ZIRI.BAT", BATCH, 0o644, 0, new_inode=True),
         Lists("spool", ["ZIRI.BAT"]), NoHidden()]),
    *[Row(f"a mailer's {what} hand-off in a root:zatk 0775 spool", [
        SPOOL, Dir("out"),
        File("spool/dobbs.bat", HANDOFF, mode, uid=OTHER2, gid=gid)],
          IM, status, b"" if status == 0 else DENIED_AT_HANDOFF,
          [Holds("out/ZIRI.BAT", BATCH)] if status == 0 else NO_SECRET,
          cwd="spool", cause=None if status == 0 else UNREAD_HAND_OFF)
      for what, mode, gid, status in [
          ("zvic:zatk 0640", 0o640, OTHER, 0),
          ("zvic:zvic 0640", 0o640, OTHER2, 75),
          ("zvic:zvic 0644", 0o644, OTHER2, 0)]],
    Row("root's hand-off and batch in the sysop's 0755 directory, run by "
        "root",
        [Dir("bbs", uid=OTHER), File("bbs/dobbs.bat", HANDOFF, 0o600,
                                     uid=OTHER),
         File("bbs/ZIRI.BAT", OLD, 0o640, uid=OTHER)],
        [".", "IM", "3"], 0, b"",
        [Holds("bbs/ZIRI.BAT", BATCH, 0o640, OTHER),
         Lists("bbs", ["ZIRI.BAT", "dobbs.bat"]), NoHidden()], cwd="bbs"),
    # A sticky directory only a group may write is as shared as 1777.
    Row("another user's own 0666 batch in a root:zatk 1775 directory",
        HAND_OFF + [GROUP_STICKY,
                    File("share/ZIRI.BAT", OLD, 0o666, uid=OTHER)],
        SHARE_IM, 0, b"",
        [Holds("share/ZIRI.BAT", BATCH, 0o644, 0, new_inode=True),
         Lists("share", ["ZIRI.BAT"]), NoHidden()]),
    Row("another user's link ZIRI1.BAT to a file of theirs in a root:zatk "
        "1775 directory",
        HAND_OFF + OTHERS_FILE + [
            GROUP_STICKY,
            Symlink("share/ZIRI1.BAT", "mine/some.conf", by=OTHER)],
        ["../share", "IM", "3", "1"], 75, DENIED_AT_OPEN,
        [Holds("mine/some.conf", VICTIM, uid=OTHER),
         LinksTo("share/ZIRI1.BAT", "mine/some.conf"), NoHidden()],
        cause=cause_line(BATCH_OPEN, "../share/ZIRI1.BAT",
                         ANOTHERS_LINK + others_write("../share"))),
    Row("another user's DOBBS.BAT beside root's dobbs.bat in a root:zatk "
        "1775 directory",
        [GROUP_STICKY, Dir("out"), File("share/dobbs.bat", HANDOFF),
         File("share/DOBBS.BAT", b"S 300 y 1|ECHO_INJECTED\r\n", uid=OTHER)],
        IM, 0, b"", NEW_BATCH + [NoHidden()], cwd="share"),
    Row("a user's rootless container follows another user's link in a "
        "sticky directory to a root:zvic 0664 file",
        [Dir("work", uid=OTHER2), File("work/dobbs.bat", HANDOFF,
                                       uid=OTHER2),
         Dir("victim"), File("victim/some.conf", VICTIM, 0o664, gid=OTHER2),
         Dir("share", 0o1777), OTHERS_LINK] + ROOTLESS,
        SHARE_IM, 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/ZIRI.BAT", "victim/some.conf"),
                       NoHidden()],
        cause=cause_line(BATCH_OPEN, "../share/ZIRI.BAT",
                         ANOTHERS_LINK + others_write("../share"))),
    Row("a user's rootless container reads another user's link in a sticky "
        "directory to a root:zvic 0640 file as dobbs.bat",
        [Dir("share", 0o1777), Dir("out", uid=OTHER2), Dir("victim"),
         File("victim/node.cfg", SECRET, 0o640, gid=OTHER2),
         Symlink("share/dobbs.bat", "victim/node.cfg", by=OTHER)] + ROOTLESS,
        IM, 75, DENIED_AT_HANDOFF, NO_SECRET + [NoHidden()], cwd="share",
        cause=cause_line(HANDOFF_OPEN, "dobbs.bat",
                         ANOTHERS_LINK + others_write(".", ONLY_ITS_OWNER))),
    # Behind another user's link nothing tells what root's directories
    # hold: one cause for a file, a missing name and a directory.
    *[Row(f"another user's link as dobbs.bat into root's 0700 directory, to "
          f"{what}",
          ROOTS_PRIVATE + ZATKS_HOME + [
              Symlink("home/dobbs.bat", target, by=OTHER)],
          IM, 75, DENIED_AT_HANDOFF, NO_SECRET + [NoHidden()], cwd="home",
          cause=LINK_HERE_READ)
      for what, target in [("a file", "private/notes"),
                           ("a missing name", "private/none"),
                           ("a directory", "private/sub"),
                           ("a missing directory's entry",
                            "private/none/notes")]],
    *[Row(f"another user's link as OUTDIR into root's 0700 directory, to "
          f"{what}",
          ROOTS_PRIVATE + ZATKS_HOME + [
              File("home/dobbs.bat", HANDOFF, uid=OTHER),
              Symlink("home/bbs", target, by=OTHER)],
          ["bbs", "IM", "3"], 75, DENIED_AT_OPEN,
          [Holds("private/notes", NOTES, 0o600, 0),
           Lists("private", ["notes", "sub"]), NoHidden()], cwd="home",
          cause=cause_line(BATCH_OPEN, "bbs/ZIRI.BAT",
                           ANOTHERS_LINK + links_place(".")))
      for what, target in [("a directory", "private/sub"),
                           ("a file", "private/notes"),
                           ("a missing name", "private/none")]],
    # A reader's advisory lock cannot be told from a writer's.
    Row("another user who may only read root's in-place batch holds an "
        "exclusive lock on it",
        SECOND_LINK + [Locked("out/ZIRI.BAT", by=OTHER)], IM, 70,
        b"\nError 70 at pgm-ctr: 602\n",
        [Holds("out/ZIRI.BAT", OLD, same_inode=True),
         Holds("keep/COPY.BAT", OLD, same_inode=True)],
        cause=cause_line(BATCH_OPEN, "../out/ZIRI.BAT",
                         "locked by another process")),
    # The overflow id is nobody.
    Row("nobody runs in its own directory: its 0600 hand-off is refused",
        [Dir("home", uid=NOBODY), File("home/dobbs.bat", HANDOFF, 0o600,
                                       uid=NOBODY),
         Dir("home/out", uid=NOBODY), AsUser(NOBODY)],
        ["out", "IM", "3"], 75, DENIED_AT_HANDOFF,
        [Lists("home/out", []), NoHidden()], cwd="home",
        cause=cause_line(HANDOFF_OPEN, "dobbs.bat",
                         "not its owner's file in another user's directory"
                         + another_users(
                             ".", "make the file that user's, or readable "
                             "by all"))),
    Row("root replaces nobody's 0664 batch, taking nothing from it",
        HAND_OFF + [File("out/ZIRI.BAT", OLD, 0o664, uid=NOBODY)], IM, 0,
        b"", [Holds("out/ZIRI.BAT", BATCH, 0o644, 0, new_inode=True),
              Lists("out", ["ZIRI.BAT"]), NoHidden()]),
    Row("root follows nobody's link in nobody's 0777 directory to nobody's "
        "file",
        HAND_OFF + [Dir("pub", 0o777, uid=NOBODY),
                    File("pub/some.conf", VICTIM, uid=NOBODY),
                    Symlink("pub/ZIRI.BAT", "pub/some.conf", by=NOBODY)],
        ["../pub", "IM", "3"], 75, DENIED_AT_OPEN,
        [Holds("pub/some.conf", VICTIM, uid=NOBODY), NoHidden()],
        cause=cause_line(BATCH_OPEN, "../pub/ZIRI.BAT",
                         ANOTHERS_LINK + others_write("../pub"))),

    # Who could have put it there, as the kernel lets them: anyone who may
    # add entries may have moved a file or link in from anywhere, sticky or
    # not; a link is followed only where its owner alone could have.
    Row("zatk's link to his own 0600 file as ZIRI.BAT in a root:zatk 0775 "
        "spool: anyone of the group may have moved it there",
        HAND_OFF + [SPOOL, Dir("zhome", 0o700, uid=OTHER),
                    File("zhome/thesis.txt", VICTIM, 0o600, uid=OTHER),
                    Symlink("spool/ZIRI.BAT", "zhome/thesis.txt", by=OTHER)],
        ["../spool", "IM", "3"], 75, DENIED_AT_OPEN,
        [Holds("zhome/thesis.txt", VICTIM, 0o600, OTHER),
         LinksTo("spool/ZIRI.BAT", "zhome/thesis.txt"), NoHidden()],
        cause=MOVED_INTO_SPOOL),
    Row("zatk's link to his own 0600 notes as dobbs.bat in a root:zatk 0775 "
        "spool: not read",
        [SPOOL, Dir("out"), Dir("zhome", 0o700, uid=OTHER),
         File("zhome/notes.txt", SECRET, 0o600, uid=OTHER),
         Symlink("spool/dobbs.bat", "zhome/notes.txt", by=OTHER)],
        IM, 75, DENIED_AT_HANDOFF, NO_SECRET, cwd="spool",
        cause=LINKED_HAND_OFF),
    Row("zatk's 0444 ZIRI.BAT in a 1777 directory is replaced by our own",
        HAND_OFF + [Dir("share", 0o1777),
                    File("share/ZIRI.BAT", OLD, 0o444, uid=OTHER)],
        SHARE_IM, 0, b"",
        [Holds("share/ZIRI.BAT", BATCH, 0o644, 0), Lists("share", ["ZIRI.BAT"]),
         NoHidden()]),
    Row("zatk moves root's 0600 sysop.cfg from a root:zatk 2775 directory "
        "onto dobbs.bat in a root:zatk 3775 spool",
        [Dir("spool", 0o3775, gid=OTHER), Dir("cfg", 0o2775, gid=OTHER),
         File("cfg/sysop.cfg", SECRET, 0o600), Dir("out"),
         Renamed("spool/dobbs.bat", "cfg/sysop.cfg", by=OTHER)],
        IM, 75, DENIED_AT_HANDOFF, NO_SECRET, cwd="spool",
        cause=UNREAD_HAND_OFF),
    Row("zvic's link to his own directory, moved by zatk into zatk's 0755 "
        "directory as OUTDIR",
        HAND_OFF + [Dir("zvic", uid=OTHER2),
                    File("zvic/ZIRI.BAT", OLD, uid=OTHER2),
                    Dir("pub", 0o777), Symlink("pub/l", "zvic", by=OTHER2),
                    Dir("zd", uid=OTHER), Renamed("zd/out", "pub/l", by=OTHER)],
        ["../zd/out", "IM", "3"], 75, DENIED_AT_OPEN,
        [Holds("zvic/ZIRI.BAT", OLD, 0o644, OTHER2), NoHidden()],
        cause=cause_line(BATCH_OPEN, "../zd/out/ZIRI.BAT",
                         ANOTHERS_LINK + another_users("../zd"))),
    # Behind zatk's link, root's 0700 directory is one he may not search:
    # whether a name is there is not told.
    *[Row(f"zatk's link as OUTDIR to {what} in root's 0700 directory",
          HAND_OFF + [Dir("zhome", uid=OTHER), Dir("private", 0o700),
                      Symlink("private/zatk-home", "zhome"),
                      Symlink("zhome/L", target, by=OTHER)],
          ["../zhome/L", "IM", "3"], 75, DENIED_AT_OPEN,
          [Lists("zhome", ["L"]), NoHidden()],
          cause=cause_line(BATCH_OPEN, "../zhome/L/ZIRI.BAT",
                           ANOTHERS_LINK + links_place("../zhome")))
      for what, target in [("root's link back to his home",
                            "private/zatk-home"),
                           ("a name that is not there",
                            "private/no-such-name")]],
    # A directory on the way is judged too: in a root:zatk 0775 board
    # directory anyone of the group may swap its node directories.
    Row("root's node1 in a root:zatk 0775 board directory, holding a batch "
        "with a second name DOOR.BAT: the batch is made new",
        HAND_OFF + [Dir("bbs", 0o775, gid=OTHER), Dir("bbs/node1"),
                    File("bbs/node1/DOOR.BAT", OLD),
                    HardLink("bbs/node1/ZIRI.BAT", "bbs/node1/DOOR.BAT")],
        ["../bbs/node1", "IM", "3"], 0, other_names_warning("ZIRI.BAT"),
        [Holds("bbs/node1/DOOR.BAT", OLD), Holds("bbs/node1/ZIRI.BAT", BATCH),
         NoHidden()]),
    Row("root's dobbs.bat, a link to root's 0600 file in root's node1 of a "
        "root:zatk 0775 board directory: not read",
        [Dir("work"), Dir("out"), Dir("bbs", 0o775, gid=OTHER),
         Dir("bbs/node1"), File("bbs/node1/node.cfg", SECRET, 0o600),
         Symlink("work/dobbs.bat", "bbs/node1/node.cfg", relative=True)],
        IM, 75, DENIED_AT_HANDOFF, NO_SECRET,
        cause=cause_line(
            HANDOFF_OPEN, "../bbs/node1/node.cfg",
            MOVED_HERE + others_write("../bbs", READ_BY_WRITERS))),
]
