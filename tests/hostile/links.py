# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Symbolic links on the way: another user's, at each step of a walk, only
followed to what their owner owns; the user's own and the directory
owner's, followed; chains, and links found only through the case-blind
listing."""
import errno
import os

from .fixtures import (Dir, File, Holds, LinkChain, LinksTo, Lists, NoHidden,
                       HardLink, Symlink)
from .harness import OTHER, RUNNER, Row
from .layouts import (ANOTHERS_LINK, BATCH, BATCH_OPEN, DENIED_AT_OPEN,
                      HAND_OFF, HANDOFF, IM, MOVED_HERE, NOTES, OLD,
                      OTHERS_LINK, SHARE, SHARE_IM, VICTIM, VICTIM_DIR,
                      VICTIM_KEPT, cause_line, links_place, others_write)

# Directories where another user may put links: a sticky one of theirs, and
# root's that is writable by everyone but not sticky.
SHARES_OF_OTHERS = [
    ("the sticky directory owner's", "", Dir("share", 0o1777, uid=OTHER)),
    ("another user's", " in a directory that is not sticky",
     Dir("share", 0o777))]
OTHERS_FILE = [Dir("mine", uid=OTHER),
               File("mine/some.conf", VICTIM, uid=OTHER)]
OTHERS_LINK_TO_OWN = Symlink("share/ZIRI.BAT", "mine/some.conf", by=OTHER)
SYSOPS_BBS = [Dir("work"), File("work/dobbs.bat", HANDOFF),
              Dir("bbs", uid=OTHER)]
# The cause where others may write share/: another user's link there, or
# any link, which anyone there may have moved in.
SHARES_LINK = cause_line(BATCH_OPEN, "../share/ZIRI.BAT",
                         ANOTHERS_LINK + others_write("../share"))
MOVED_INTO_SHARE = cause_line(BATCH_OPEN, "../share/ZIRI.BAT",
                              MOVED_HERE + others_write("../share"))

ROWS = [
    # Links for the batch in a shared directory: only the user's own or the
    # directory owner's are followed, at every hop.
    Row("another user's link in a sticky directory",
        SHARE + [OTHERS_LINK], SHARE_IM, 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/ZIRI.BAT", "victim/some.conf"),
                       Lists("share", ["ZIRI.BAT"])], cause=SHARES_LINK),
    Row("our link to another user's link in a sticky directory",
        SHARE + [Symlink("share/HOP", "victim/some.conf", by=OTHER),
                 Symlink("share/ZIRI.BAT", "share/HOP")],
        SHARE_IM, 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/ZIRI.BAT", "share/HOP"),
                       LinksTo("share/HOP", "victim/some.conf"),
                       Lists("share", ["HOP", "ZIRI.BAT"])],
        cause=MOVED_INTO_SHARE),
    # Anyone who may add entries there may have moved a link in from
    # wherever it has another name: ours too, and one to its owner's file.
    Row("our own link in a sticky directory anyone may write",
        SHARE + [Symlink("share/ZIRI.BAT", "victim/some.conf")],
        SHARE_IM, 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/ZIRI.BAT", "victim/some.conf"),
                       Lists("share", ["ZIRI.BAT"]), NoHidden()],
        cause=MOVED_INTO_SHARE),
    *[Row(f"{whose} link to that user's own file{where}",
          HAND_OFF + OTHERS_FILE + [share, OTHERS_LINK_TO_OWN],
          SHARE_IM, 75, DENIED_AT_OPEN,
          [Holds("mine/some.conf", VICTIM, uid=OTHER),
           LinksTo("share/ZIRI.BAT", "mine/some.conf"),
           Lists("share", ["ZIRI.BAT"]), NoHidden()],
          cause=MOVED_INTO_SHARE)
      for whose, where, share in SHARES_OF_OTHERS],
    *[Row(f"{whose} link to root's file{where}",
          HAND_OFF + VICTIM_DIR + [share, OTHERS_LINK],
          SHARE_IM, 75, DENIED_AT_OPEN,
          VICTIM_KEPT + [LinksTo("share/ZIRI.BAT", "victim/some.conf"),
                         Lists("share", ["ZIRI.BAT"]), NoHidden()],
          cause=MOVED_INTO_SHARE)
      for whose, where, share in SHARES_OF_OTHERS],

    # Another user's link at each step of a walk: it leads only to what its
    # owner owns, or the run stops at the open, nothing read or written.
    *[Row(f"another user's link as the batch in that user's directory, "
          f"{to}", HAND_OFF + VICTIM_DIR + extra + [
              Dir("share", 0o1777), Dir("share/bbs", uid=OTHER),
              Symlink("share/bbs/ZIRI.BAT", target, by=OTHER,
                      relative=relative)],
          ["../share/bbs", "IM", "3"], 75, DENIED_AT_OPEN,
          kept + [Lists("share/bbs", ["ZIRI.BAT"]), NoHidden()],
          cause=cause_line(BATCH_OPEN, "../share/bbs/ZIRI.BAT",
                           ANOTHERS_LINK + links_place("../share/bbs")))
      for to, target, relative, extra, kept in [
          ("to root's file (replaced)", "victim/some.conf", False, [],
           VICTIM_KEPT),
          ("to root's file with a second name (written in place)",
           "victim/some.conf", False,
           [HardLink("victim/keep.conf", "victim/some.conf")],
           [Holds("victim/some.conf", VICTIM),
            Holds("victim/keep.conf", VICTIM),
            Lists("victim", ["keep.conf", "some.conf"])]),
          ("dangling, into root's directory", "victim/NEW.BAT", False, [],
           VICTIM_KEPT),
          ("relative, through .. to root's file", "victim/some.conf", True,
           [], VICTIM_KEPT)]],
    Row("another user's link as a directory of OUTDIR, to root's directory",
        HAND_OFF + VICTIM_DIR + [Dir("bbs", uid=OTHER),
                                 Symlink("bbs/out", "victim", by=OTHER)],
        ["../bbs/out", "IM", "3"], 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("bbs/out", "victim"), NoHidden()],
        cause=cause_line(BATCH_OPEN, "../bbs/out/ZIRI.BAT",
                         ANOTHERS_LINK + links_place("../bbs"))),
    Row("another user's link as the hand-off file, to root's notes 0600",
        [Dir("home", uid=OTHER), Dir("out"), Dir("victim"),
         File("victim/notes", NOTES, 0o600),
         Symlink("home/dobbs.bat", "victim/notes", by=OTHER)],
        ["../out", "FDNC", "4"], 75, b"\nError 75 at pgm-ctr: 302\n",
        [Lists("out", []), LinksTo("home/dobbs.bat", "victim/notes"),
         NoHidden()], cwd="home",
        cause=cause_line("FDNC: opening the hand-off file", "dobbs.bat",
                         ANOTHERS_LINK + links_place(".", writing=False))),

    # What a sysop's own tree holds keeps working.
    Row("root's batch in the sysop's bbs directory",
        SYSOPS_BBS + [File("bbs/ZIRI.BAT", OLD)], ["../bbs", "IM", "3"], 0,
        b"", [Holds("bbs/ZIRI.BAT", BATCH, 0o644, 0),
              Lists("bbs", ["ZIRI.BAT"]), NoHidden()]),
    Row("a mailer's dobbs.bat of root's, 0644, in the sysop's bbs directory",
        [Dir("bbs", uid=OTHER), File("bbs/dobbs.bat", HANDOFF)],
        [".", "IM", "3"], 0, b"",
        [Holds("bbs/ZIRI.BAT", BATCH), Lists("bbs", ["ZIRI.BAT", "dobbs.bat"]),
         NoHidden()], cwd="bbs"),
    Row("cd fd; ziri ..\\bbs IM 3, fd and bbs a user's directories",
        [Dir("fd", uid=OTHER), File("fd/dobbs.bat", HANDOFF, uid=OTHER),
         Dir("bbs", uid=OTHER)], ["..\\bbs", "IM", "3"], 0, b"",
        [Holds("bbs/ZIRI.BAT", BATCH), Lists("bbs", ["ZIRI.BAT"]),
         NoHidden()], cwd="fd"),
    Row("the sysop's link bbs/ZIRI.BAT to dos/c/ZIRI.BAT, made by the first "
        "run, replaced by the second",
        SYSOPS_BBS + [Dir("dos", uid=OTHER), Dir("dos/c", uid=OTHER),
                      Symlink("bbs/ZIRI.BAT", "dos/c/ZIRI.BAT", by=OTHER)],
        ["../bbs", "IM", "3"], 0, b"",
        [Holds("dos/c/ZIRI.BAT", BATCH), Lists("dos/c", ["ZIRI.BAT"]),
         LinksTo("bbs/ZIRI.BAT", "dos/c/ZIRI.BAT"), NoHidden()], runs=2),
    Row("a user's own links as the hand-off file and the batch in that "
        "user's directory",
        [Dir("fd", uid=OTHER), File("fd/DATA.TXT", HANDOFF, uid=OTHER),
         File("fd/LAUNCH.BAT", OLD, uid=OTHER),
         Symlink("fd/dobbs.bat", "fd/DATA.TXT", by=OTHER),
         Symlink("fd/ZIRI.BAT", "fd/LAUNCH.BAT", by=OTHER)],
        [".", "IM", "3"], 0, b"",
        [Holds("fd/LAUNCH.BAT", BATCH, 0o644, OTHER),
         LinksTo("fd/dobbs.bat", "fd/DATA.TXT"),
         LinksTo("fd/ZIRI.BAT", "fd/LAUNCH.BAT"),
         Lists("fd", ["DATA.TXT", "LAUNCH.BAT", "ZIRI.BAT", "dobbs.bat"]),
         NoHidden()], cwd="fd"),
    *[Row(f"root's link in root's directory, to {to}",
          HAND_OFF + setup + [Symlink("out/ZIRI.BAT", target)], IM, 0, b"",
          [Holds(target, BATCH, 0o644, uid), LinksTo("out/ZIRI.BAT", target),
           Lists("out", ["ZIRI.BAT"]), NoHidden()])
      for to, target, uid, setup in [
          ("another user's batch in that user's directory", "pub/ZIRI.BAT",
           OTHER, [Dir("pub", uid=OTHER),
                   File("pub/ZIRI.BAT", OLD, uid=OTHER)]),
          ("root's file in root's directory", "victim/some.conf", RUNNER,
           VICTIM_DIR)]],
    Row("a directory root made in the sysop's directory",
        SYSOPS_BBS + [Dir("bbs/out")], ["../bbs/out", "IM", "3"], 0, b"",
        [Holds("bbs/out/ZIRI.BAT", BATCH, 0o644, 0),
         Lists("bbs/out", ["ZIRI.BAT"]), NoHidden()]),

    # Links as the batch: forty in a row are followed, a 41st is 76 as the
    # kernel's ELOOP is; a link into a missing directory is 76, making
    # nothing.
    *[Row(f"a chain of {chain.hops} links as the batch",
          HAND_OFF + [File("out/TARGET.BAT", OLD), chain], IM, status,
          b"" if status == 0 else b"\nError 76 at pgm-ctr: 602\n",
          [Holds("out/TARGET.BAT", kept),
           Lists("out", ["TARGET.BAT"] + [os.path.basename(name)
                                          for name in chain.names()]),
           NoHidden()],
          cause=None if status == 0 else cause_line(
              BATCH_OPEN, "../out/ZIRI.BAT", errno.ELOOP))
      for chain, status, kept in [
          (LinkChain("out/ZIRI.BAT", "out/TARGET.BAT", 40), 0, BATCH),
          (LinkChain("out/ZIRI.BAT", "out/TARGET.BAT", 41), 76, OLD)]],
    Row("a link as the batch into a missing directory",
        HAND_OFF + [Dir("there"),
                    Symlink("out/ZIRI.BAT", "there/nodir/ZIRI.BAT")], IM, 76,
        b"\nError 76 at pgm-ctr: 602\n",
        [LinksTo("out/ZIRI.BAT", "there/nodir/ZIRI.BAT"), Lists("there", []),
         Lists("out", ["ZIRI.BAT"]), NoHidden()],
        cause=cause_line(BATCH_OPEN, "../out/ZIRI.BAT",
                         "a symbolic link to '{top}/there/nodir/ZIRI.BAT', "
                         "which does not exist ('{top}/there/nodir' is "
                         "missing)")),
    # Our own link, its target relative: the cause names the target and the
    # directory missing on the way to it.
    Row("a relative link as the batch into a missing directory",
        HAND_OFF + [Dir("there"),
                    Symlink("out/ZIRI.BAT", "there/nodir/ZIRI.BAT",
                            relative=True)], IM, 76,
        b"\nError 76 at pgm-ctr: 602\n",
        [Lists("there", []), Lists("out", ["ZIRI.BAT"]), NoHidden()],
        cause=cause_line(BATCH_OPEN, "../out/ZIRI.BAT",
                         "a symbolic link to '../there/nodir/ZIRI.BAT', "
                         "which does not exist ('../there/nodir' is "
                         "missing)")),
    # Another user's link found only through the case-blind listing (spool
    # for SPOOL) is judged like any other: refused in a sticky directory
    # (also where the listing does not say what an entry is: see
    # file_systems).
    Row("another user's link spool in a sticky directory, as SPOOL in "
        "OUTDIR", SHARE + [Symlink("share/spool", "victim", by=OTHER)],
        ["../share/SPOOL", "IM", "3"], 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/spool", "victim"),
                       Lists("share", ["spool"]), NoHidden()],
        cause=cause_line(BATCH_OPEN, "../share/SPOOL/ZIRI.BAT",
                         ANOTHERS_LINK + others_write("../share"))),
    Row("another user's link ziri.bat in a sticky directory, as ZIRI.BAT",
        SHARE + [Symlink("share/ziri.bat", "victim/some.conf", by=OTHER)],
        SHARE_IM, 75, DENIED_AT_OPEN,
        VICTIM_KEPT + [LinksTo("share/ziri.bat", "victim/some.conf"),
                       Lists("share", ["ziri.bat"]), NoHidden()],
        cause=SHARES_LINK),
]
