# SPDX-FileCopyrightText: 2027 the ziri developers
# SPDX-License-Identifier: MIT
"""Access ACLs, as users of a shared machine set them: root runs; OTHER
(zatk) and OTHER2 (zvic) share a group, which zatk's own group (60001)
stands for. The mode bits of a file with an ACL show its mask as the
group's: who may read or write is the ACL's."""
from .fixtures import (Acl, Dir, File, HasAcl, Holds, Inject, Lists, NoHidden,
                       Renamed)
from .harness import OTHER, OTHER2, Row
from .layouts import (BATCH, DENIED_AT_HANDOFF, HAND_OFF, HANDOFF,
                      HANDOFF_OPEN, IM, MOVED_HERE, NEW_BATCH, OLD,
                      READ_BY_WRITERS, cause_line, others_write)

SYSOP_CFG = b"S 9999 y SECRETA /V42\r\n"  # Root's sysop.cfg.
SHARED_SPOOL = Dir("spool", 0o775, gid=OTHER)  # root:zbbs 0775.
MOVED_ONTO_HAND_OFF = cause_line(
    HANDOFF_OPEN, "dobbs.bat", MOVED_HERE + others_write(".", READ_BY_WRITERS))
# zvic may write the batch, the group only read it; ls shows 0664.
BATCH_ACL = f"u::rw-,u:{OTHER2}:rw-,g::r--,m::rw-,o::r--"


def moved_onto_hand_off(what, setup):
    """zatk renames root's sysop.cfg, made by `setup`, onto dobbs.bat in the
    spool the setup makes: it is refused, and nothing of it is written."""
    return Row(f"another user renames {what} onto dobbs.bat",
               setup + [Dir("out"),
                        Renamed("spool/dobbs.bat", "spool/sysop.cfg",
                                by=OTHER)],
               IM, 75, DENIED_AT_HANDOFF, [Lists("out", []), NoHidden()],
               cwd="spool", cause=MOVED_ONTO_HAND_OFF)


def replaced_batch(how, fixtures, mode, acl):
    """Root's root:zbbs batch in root's 0755 out/, with an ACL that lets
    zvic write it and the group only read it, replaced `how`: a new file
    with `mode` and the ACL `acl` (None: none)."""
    return Row(f"root's root:zbbs batch that zvic may write through its ACL "
               f"is replaced {how}",
               HAND_OFF + [File("out/ZIRI.BAT", OLD, 0o664, gid=OTHER),
                           Acl("out/ZIRI.BAT", BATCH_ACL)] + fixtures,
               IM, 0, b"",
               [Holds("out/ZIRI.BAT", BATCH, mode=mode, uid=0, gid=OTHER,
                      new_inode=True),
                HasAcl("out/ZIRI.BAT", acl), Lists("out", ["ZIRI.BAT"]),
                NoHidden()])


ROWS = [
    # Who may write a directory: a named user's entry shows only as the
    # mask in the group bits.
    moved_onto_hand_off(
        "root's root:root 0640 sysop.cfg, in root's 0755 spool whose ACL "
        "lets him write it,",
        [Dir("spool"), Acl("spool", f"u:{OTHER}:rwx"),
         File("spool/sysop.cfg", SYSOP_CFG, 0o640)]),
    # Who may read a file: the mask is no group's rights.
    moved_onto_hand_off(
        "root's root:zbbs sysop.cfg that only zvic of the group may read "
        "(0640 through its mask)",
        [SHARED_SPOOL, File("spool/sysop.cfg", SYSOP_CFG, 0o640, gid=OTHER),
         Acl("spool/sysop.cfg", f"u::rw-,u:{OTHER2}:r--,g::---,m::r--,o::---")]),
    # "Other-readable" is not "anyone may read" where a named entry says no.
    moved_onto_hand_off(
        "root's 0644 sysop.cfg with an ACL that denies him reading it",
        [SHARED_SPOOL, File("spool/sysop.cfg", SYSOP_CFG, 0o644),
         Acl("spool/sysop.cfg", f"u:{OTHER}:---")]),
    # A replacement keeps who may use the batch.
    replaced_batch("keeping the ACL", [], 0o664, BATCH_ACL),
    replaced_batch("where the new file takes no ACL: the mode of the ACL's "
                   "owner, group and other entries, not the mask",
                   [Inject("fsetxattr", "EOPNOTSUPP")], 0o644, None),
    # The layouts sysops run keep working.
    # The spool is root's 1700 with the mailer's entry, shown as 1770: its
    # group may not write it.
    Row("a mailer's 0600 hand-off in root's 1770 spool, which the mailer may "
        "write through a named user's entry",
        [Dir("spool", 0o1700), Acl("spool", f"u:{OTHER2}:rwx"), Dir("out"),
         File("spool/dobbs.bat", HANDOFF, 0o600, uid=OTHER2)],
        IM, 0, b"", NEW_BATCH + [NoHidden()], cwd="spool"),
    Row("root's 0644 hand-off that another user may not read, in root's "
        "0755 directory",
        HAND_OFF + [Acl("work/dobbs.bat", f"u:{OTHER}:---")],
        IM, 0, b"", NEW_BATCH + [NoHidden()]),
    Row("a batch in the 1770 spool the mailer may write through its ACL",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), Dir("spool", 0o1700),
         Acl("spool", f"u:{OTHER2}:rwx"), File("spool/ZIRI.BAT", OLD)],
        ["../spool", "IM", "3"], 0, b"",
        [Holds("spool/ZIRI.BAT", BATCH), Lists("spool", ["ZIRI.BAT"]),
         NoHidden()]),
]
