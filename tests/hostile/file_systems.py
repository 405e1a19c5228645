# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""The file systems people run: append-only directories, a container's
overlay and bind mounts, listings without entry types, the root directory
as OUTDIR, paths longer than one call takes, a batch that goes away after
the walk found it. Every mount is made in a mount namespace of the run's
own, or of the harness's own (the image without entry types)."""
import dataclasses
import os
import re
import shlex
import subprocess

from .fixtures import (AppendOnly, CallHolding, DeepHolds, DeepLinks, Dir,
                       File, HardLink, HeldAt, Holds, Inject, LinksTo, Lists,
                       Mounted, NoHidden, OverlayMounted, Symlink, UntypedFs,
                       AsUser, put_in_place_in_its_namespace, removed)
from .harness import (EMULATION, MOUNT_NS, OTHER, OTHER2, Kind, Row, Run,
                      describe)
from .layouts import (ANOTHERS_LINK, BATCH, BATCH_OPEN, DENIED_AT_OPEN,
                      HAND_OFF, HANDOFF, IM, NEW_BATCH, OLD, SHARE_IM, VICTIM,
                      WITH_OLD, cause_line, others_write)
from .system import ENV, PRIVATE_MOUNT_NAMESPACE


def shared_libraries(program):
    """The files that the dynamic loader maps for `program` (none for a
    static one), the loader itself included."""
    r = subprocess.run(["ldd", program], capture_output=True, text=True)
    if r.returncode != 0:
        return []
    return sorted(set(re.findall(r"(?:=> |^\s*)(/\S+)", r.stdout, re.M)))


@dataclasses.dataclass
class RootAsOutdir(Kind):
    """`ziri \\ IM 3`, run twice in a mount namespace whose root is a fresh
    directory holding the hand-off file, the binary (and, for a dynamically
    linked one, its libraries and /proc) mounted in: the first run makes
    /ZIRI.BAT, the second replaces it."""
    name: str

    def declared_needs(self):
        return [MOUNT_NS]

    def run(self, ziri, top):
        new_root = os.path.join(top, "root")
        os.mkdir(new_root)
        with open(os.path.join(new_root, "dobbs.bat"), "wb") as f:
            f.write(HANDOFF)
        libraries = shared_libraries(ziri)
        binaries = [(ziri, "/ziri")]
        command = ["/ziri"]
        if EMULATION["words"]:
            # Under a cross build's emulator (static, as the binary is):
            # both mounted in, the emulator named.
            emulator, *options = EMULATION["words"]
            binaries = [(EMULATION["target"], "/ziri"), (emulator, "/emulator")]
            command = ["/emulator", *options, "/ziri"]
            libraries = []
        script = ["set -e"]
        for source, inside in binaries + [(lib, lib) for lib in libraries]:
            target = new_root + inside
            os.makedirs(os.path.dirname(target), exist_ok=True)
            open(target, "wb").close()
            script.append(f"mount --bind {shlex.quote(source)} "
                          f"{shlex.quote(target)}")
        if libraries:
            # A sanitizer reads its maps there.
            os.mkdir(os.path.join(new_root, "proc"))
            script.append(f"mount -t proc proc "
                          f"{shlex.quote(new_root + '/proc')}")
        script.append(f"exec chroot {shlex.quote(new_root)} "
                      f"{shlex.join(command)} {shlex.quote(chr(92))} IM 3")
        entries = os.listdir(new_root) + ["ZIRI.BAT"]
        seen = Run(ziri, top, {}, 0)
        diffs = []
        for n in (1, 2):
            r = subprocess.run(PRIVATE_MOUNT_NAMESPACE
                               + ["sh", "-c", "\n".join(script)],
                               stdin=subprocess.DEVNULL, capture_output=True,
                               env=ENV, timeout=20)
            if r.returncode != 0 or r.stderr or r.stdout:
                diffs.append(f"run {n}: {describe(r.returncode)}, standard "
                             f"error {r.stderr!r}")
            diffs += [f"run {n}: {d}" for check in [
                Holds("root/ZIRI.BAT", BATCH, 0o644, 0),
                Lists("root", entries), NoHidden()]
                for d in check.check(seen)]
        return diffs


OVERLAY = [Dir("ov"), Dir("ov/lower"), Dir("ov/lower/out"),
           File("ov/lower/out/ZIRI.BAT", OLD),
           HardLink("ov/lower/out/COPY.BAT", "ov/lower/out/ZIRI.BAT"),
           Dir("ov/upper"), Dir("ov/work"), Dir("ov/merged")]

# zvic's (OTHER2) batch, which zatk (OTHER) may write, in zvic's directory
# of an overlay's lower layer that zatk may not write: written in place.
# zvic may put there a second name of root's file, which the overlay's
# index keeps when the first write copies it up.
OVERLAY_OTHERS = [Dir("ov"), Dir("ov/lower"), Dir("ov/lower/out", uid=OTHER2),
                  File("ov/lower/out/ZIRI.BAT", OLD, 0o666, uid=OTHER2),
                  Dir("ov/lower/keep"), File("ov/lower/keep/VICTIM", VICTIM,
                                             0o666),
                  HardLink("ov/lower/out/OTHER.BAT", "ov/lower/keep/VICTIM"),
                  Dir("ov/upper"), Dir("ov/work"), Dir("ov/merged")]

ROWS = [
    *[Row(f"an append-only OUTDIR, {how}", setup + [AppendOnly("out")], IM,
          0, b"", [Holds("out/ZIRI.BAT", BATCH, 0o644, 0, same_inode=old),
                   Lists("out", ["ZIRI.BAT"]), NoHidden()])
      for how, setup, old in [("with a batch", WITH_OLD, True),
                              ("without one", HAND_OFF, False)]],
    # Spelt as asked, the directory's status comes from its lookup.
    Row("an append-only OUTDIR spelt OUT, without a batch",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), Dir("OUT"),
         AppendOnly("OUT")], ["../OUT", "IM", "3"], 0, b"",
        [Holds("OUT/ZIRI.BAT", BATCH, 0o644, 0), Lists("OUT", ["ZIRI.BAT"]),
         NoHidden()]),
    Row("an append-only OUTDIR without a batch, the directory making no "
        "file without a name",
        HAND_OFF + [AppendOnly("out"),
                    Inject("openat", "EOPNOTSUPP", CallHolding("O_TMPFILE"))],
        IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, 0o644, 0), Lists("out", ["ZIRI.BAT"]),
         NoHidden()]),
    Row("an append-only OUTDIR without a batch, nothing able to name a file "
        "without a name",
        HAND_OFF + [AppendOnly("out"), Inject("linkat", "ENOENT")], IM, 0, b"",
        [Holds("out/ZIRI.BAT", BATCH, 0o644, 0), Lists("out", ["ZIRI.BAT"]),
         NoHidden()]),
    Row("a batch with two names in an overlay's lower layer, without index",
        [Dir("work"), File("work/dobbs.bat", HANDOFF)] + OVERLAY
        + [OverlayMounted("../ov")],
        ["../ov/merged/out", "IM", "3"], 0, b"",
        [Holds("ov/upper/out/ZIRI.BAT", BATCH),
         Holds("ov/lower/out/ZIRI.BAT", OLD, same_inode=True),
         Holds("ov/lower/out/COPY.BAT", OLD, same_inode=True), NoHidden()]),
    # The copy that the open made up is judged again as the walk would
    # judge it: a second name of root's in another user's directory may
    # not be written through.
    Row("another user's batch in an overlay swapped for a second name of "
        "root's file at its open",
        [Dir("work"), File("work/dobbs.bat", HANDOFF)] + OVERLAY_OTHERS
        + [OverlayMounted("../ov", index=True), AsUser(OTHER),
           HeldAt("openat", put_in_place_in_its_namespace(
               "ov/merged/out/OTHER.BAT", "ov/merged/out/ZIRI.BAT"),
               "ZIRI.BAT")],
        ["../ov/merged/out", "IM", "3"], 75, DENIED_AT_OPEN,
        [Holds("ov/upper/out/ZIRI.BAT", VICTIM),
         Holds("ov/lower/keep/VICTIM", VICTIM, same_inode=True), NoHidden()],
        cause=cause_line(BATCH_OPEN, "../ov/merged/out/ZIRI.BAT",
                         "changed between the check and the open")),
    Row("a batch that is a single-file bind mount",
        WITH_OLD + [Dir("keep"), File("keep/BATCH.SRC", OLD),
                    Mounted("mount --bind ../keep/BATCH.SRC "
                            "../out/ZIRI.BAT")], IM, 0, b"",
        [Holds("keep/BATCH.SRC", BATCH, same_inode=True),
         Holds("out/ZIRI.BAT", OLD, same_inode=True),
         Lists("out", ["ZIRI.BAT"]), NoHidden()]),
    # Where the batch may not be written in place, a mount point is refused
    # before anything is made.
    Row("a single-file bind mount of another user's file as the batch in a "
        "sticky directory",
        HAND_OFF + [Dir("share", 0o1777),
                    File("share/ZIRI.BAT", OLD, uid=OTHER), Dir("keep"),
                    File("keep/BATCH.SRC", OLD, uid=OTHER),
                    Mounted("mount --bind ../keep/BATCH.SRC "
                            "../share/ZIRI.BAT")],
        SHARE_IM, 75, DENIED_AT_OPEN,
        [Holds("keep/BATCH.SRC", OLD, uid=OTHER, same_inode=True),
         Holds("share/ZIRI.BAT", OLD, uid=OTHER, same_inode=True),
         Lists("share", ["ZIRI.BAT"]), NoHidden()],
        cause=cause_line(BATCH_OPEN, "../share/ZIRI.BAT", "a mount point")),
    # Another user's link found only through the case-blind listing, where
    # the listing does not say what an entry is.
    Row("another user's link spool as SPOOL in OUTDIR, on a file system "
        "whose listings give no entry types",
        [UntypedFs("fs"), Dir("fs/work"), File("fs/work/dobbs.bat", HANDOFF),
         Dir("fs/victim"), File("fs/victim/some.conf", VICTIM),
         Dir("fs/share", 0o1777),
         Symlink("fs/share/spool", "fs/victim", by=OTHER)],
        ["../share/SPOOL", "IM", "3"], 75, DENIED_AT_OPEN,
        [Holds("fs/victim/some.conf", VICTIM),
         Lists("fs/victim", ["some.conf"]),
         LinksTo("fs/share/spool", "fs/victim"), Lists("fs/share", ["spool"]),
         NoHidden()], cwd="fs/work",
        cause=cause_line(BATCH_OPEN, "../share/SPOOL/ZIRI.BAT",
                         ANOTHERS_LINK + others_write("../share"))),
    RootAsOutdir("the root directory as OUTDIR, in a mount namespace whose "
                 "root is a fresh directory"),
    Row("two root-owned relative links of about 2,400 bytes, 24 levels of "
        "200-byte names deep",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), DeepLinks()],
        ["L1\\L2", "IM", "3"], 0, b"", [DeepHolds(BATCH), NoHidden()]),
    Row("the batch removed by its owner between the plan's status and the "
        "writability check",
        HAND_OFF + [File("out/ziri.bat", OLD),
                    HeldAt("faccessat2", removed("out/ziri.bat"))], IM, 0, b"",
        NEW_BATCH + [NoHidden()]),
]
