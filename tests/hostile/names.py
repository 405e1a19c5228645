# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Names: looked up in directories that cannot be listed, longer than 255
bytes, and hand-off lines written on Linux."""
from .fixtures import AsUser, Dir, File, Holds, Lists, NoHidden
from .harness import OTHER, Row
from .layouts import (BATCH, BATCH_OPEN, CUT_DIR, CUT_FILE, CUT_NAME, FOREIGN,
                      HAND_OFF, HANDOFF, IM, LONG_OUTDIR, LONG_SETUP, OLD,
                      batch, cause_line)

# All 26 letters, lower-case, for names in directories that cannot be listed.
LETTERS = "abcdefghijklmnopqrstuvwxyz"

ROWS = [
    # A current directory that can be searched but not listed.
    *[Row(f"hand-off file {name} in a directory 0711 of root's",
          [Dir("work", 0o711), File(f"work/{name}", HANDOFF),
           Dir("out", uid=OTHER), AsUser(OTHER)], IM, 0, b"",
          [Holds("out/ZIRI.BAT", BATCH, uid=OTHER),
           Lists("out", ["ZIRI.BAT"])])
      for name in ("dobbs.bat", "DOBBS.BAT")],
    # In directories that may be searched but not listed each name is
    # looked up upper-cased, then lower-cased: every letter.
    Row("the hand-off file, a directory of OUTDIR and the batch, each "
        "lower-case with all 26 letters, in directories 0711 of root's",
        [Dir("work", 0o711), File(f"work/dobbs{LETTERS}.bat", HANDOFF),
         Dir("pub", 0o711), Dir(f"pub/{LETTERS}", 0o711),
         File(f"pub/{LETTERS}/ziri{LETTERS}.bat", OLD, uid=OTHER),
         AsUser(OTHER)],
        [f"../pub/{LETTERS}", "FDML", "3", LETTERS], 0, b"",
        [Holds(f"pub/{LETTERS}/ziri{LETTERS}.bat",
               batch(b"WILDCAT /B 2400MNP 7"), 0o644, OTHER, same_inode=True),
         Lists(f"pub/{LETTERS}", [f"ziri{LETTERS}.bat"]), NoHidden()]),

    # Names longer than 255 bytes.
    Row("a batch name of 259 bytes", LONG_SETUP, [LONG_OUTDIR, "IM", "3"], 64,
        b"\nError 64 at pgm-ctr: 602\n",
        [Holds(CUT_FILE, FOREIGN),
         Lists("work/" + CUT_DIR, [CUT_NAME.lower()])],
        cause=cause_line(BATCH_OPEN, (LONG_OUTDIR + "\\ZIRI.BAT")[:200],
                         "name longer than 255 bytes")),
    Row("NULL: and 300 bytes as OUTDIR", HAND_OFF,
        ["NULL:" + "X" * 300, "IM", "3"], 0, b"",
        [Lists("work", ["dobbs.bat"]), Lists("out", [])]),

    # Hand-off files written on Linux: LF ends a line.
    Row("FDNC hand-off line ending in LF",
        [Dir("work"), File("work/dobbs.bat", b"BBS 9600 1 5\n"), Dir("out")],
        ["../out", "FDNC", "3"], 0, b"",
        [Holds("out/ZIRI.BAT", batch(b"WILDCAT /B 9600 5")),
         Lists("out", ["ZIRI.BAT"])]),
    Row("IM hand-off line ending in /None and LF",
        [Dir("work"), File("work/dobbs.bat", b"x 9600 y 7 /None\n"),
         Dir("out")], IM, 0, b"",
        [Holds("out/ZIRI.BAT", batch(b"WILDCAT /B 9600 7")),
         Lists("out", ["ZIRI.BAT"])]),
]
