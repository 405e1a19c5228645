# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Hidden names nobody can foretell or take from the run, and what others
change while it runs: a file put in place of the one judged while strace
holds the run at its open, the batch's directory swapped for another
user's link while the batch is named and put in place."""
import dataclasses
import os
import re
import signal
import subprocess
import time

from . import system
from .fixtures import (Calls, CallHolding, Dir, Fifo, FifoWithReader,
                       File, HeldAt, HiddenNamesDiffer, Holds, Inject,
                       Lists, NoHidden, PidNamespace, SwapsAtHolds, Symlink,
                       put_in_place)
from .harness import (EXCHANGE, OTHER, OTHER_USER, Fixture, Kind, Row, Run,
                      describe, make_setup)
from .layouts import (BATCH, BATCH_OPEN, DENIED_AT_OPEN, HAND_OFF, HANDOFF,
                      HANDOFF_OPEN, IM, NEW_BATCH, OLD, OLD_KEPT, SECOND_LINK,
                      VICTIM, WITH_OLD, cause_line)
from report_lines import split_report

CHANGED = "changed between the check and the open"

# The hidden names of process 1, made the way they once were.
PRE_MADE = [f".ziri-1-{n}.tmp" for n in range(100)]

# A directory entry that another user swaps between a directory and a link
# to root's directory 0700: share/x starts as the directory, share/y as the
# link.
RACE_SETUP = [Dir("work"), File("work/dobbs.bat", HANDOFF),
              Dir("share", 0o1777), Dir("share/x", uid=OTHER),
              Dir("victim", 0o700), File("victim/some.conf", VICTIM, 0o600),
              Symlink("share/y", "victim", by=OTHER)]
RACE_ARGS = ["../share/x", "IM", "3"]


def race_ending(status, err):
    """What is wrong with the ending of a run in a race (None if nothing):
    it writes the batch, or refuses with 75 at the open or the close."""
    if status == 0 and err == b"":
        return None
    report, _ = split_report(err)
    if status == 75 and re.fullmatch(rb"\nError 75 at pgm-ctr: 60[23]\n",
                                     report):
        return None
    return f"{describe(status)}, standard error {err!r}"


class RaceEnding:
    """The ending of a run in a race: the batch written, or 75 at the open
    or the close."""

    def judge(self, status, err):
        return race_ending(status, err)


def race_leftovers(top):
    """What a race left where it must not: anything new in root's
    directory, a hidden file anywhere, a batch that is not whole."""
    checks = [Holds("victim/some.conf", VICTIM),
              Lists("victim", ["some.conf"]), Lists("share", ["x", "y"]),
              NoHidden()]
    real = [name for name in ("x", "y")
            if os.path.isdir(os.path.join(top, "share", name))
            and not os.path.islink(os.path.join(top, "share", name))]
    if len(real) != 1:
        return [f"share/ holds {len(real)} directories"]
    if os.listdir(os.path.join(top, "share", real[0])):
        checks += [Lists(f"share/{real[0]}", ["ZIRI.BAT"]),
                   Holds(f"share/{real[0]}/ZIRI.BAT", BATCH)]
    seen = Run(None, top, {}, 0)
    return [d for check in checks for d in check.check(seen)]


class RaceLeftovers(Fixture):
    """As a check: race_leftovers."""

    def check(self, run):
        return race_leftovers(run.top)


def held_swap(name, swap_at):
    """The run held by strace at each linkat and rename while share/x is
    swapped with share/y at the calls of `swap_at`, in that order."""
    return Row(name, RACE_SETUP + [SwapsAtHolds("share/x", "share/y",
                                                swap_at, OTHER)],
               RACE_ARGS, RaceEnding(), None, [RaceLeftovers()])


@dataclasses.dataclass
class SwapLoop(Kind):
    """Runs one after another while another user swaps share/x and share/y
    in a loop (renameat2 with RENAME_EXCHANGE), bounded in count and
    time."""
    name: str
    runs: int = 2000
    seconds: float = 20

    def declared_needs(self):
        return [OTHER_USER, EXCHANGE]

    def run(self, ziri, top):
        make_setup(RACE_SETUP, top)
        x, y = (os.path.join(top, "share", name) for name in "xy")
        victim = os.path.join(top, "victim")
        exchange = system.exchanger()

        def swap_for_ever():
            while True:
                exchange(x, y)
        swapper = system.start_as_user(OTHER, swap_for_ever)
        endings = {}
        wrong = {}
        landed = []  # The runs that put something into root's directory.
        runs = 0
        try:
            deadline = time.monotonic() + self.seconds
            there = set(os.listdir(victim))
            while runs < self.runs and time.monotonic() < deadline:
                runs += 1
                r = subprocess.run([ziri] + RACE_ARGS,
                                   cwd=os.path.join(top, "work"),
                                   stdin=subprocess.DEVNULL,
                                   capture_output=True, env=system.ENV,
                                   timeout=10)
                endings[r.returncode] = endings.get(r.returncode, 0) + 1
                if why := race_ending(r.returncode, r.stderr):
                    wrong[why] = wrong.get(why, 0) + 1
                if (now := set(os.listdir(victim))) - there:
                    landed.append(runs)
                there = now
        finally:
            os.kill(swapper, signal.SIGKILL)
            os.waitpid(swapper, 0)
        diffs = [f"{count} of {runs} runs: {why}"
                 for why, count in wrong.items()]
        if landed:
            diffs.append(f"{len(landed)} of {runs} runs put a file into "
                         f"root's directory, the first run {landed[0]}")
        if not endings.get(0) or not endings.get(75):
            diffs.append(f"of {runs} runs, {endings.get(0, 0)} ended 0 and "
                         f"{endings.get(75, 0)} 75: the swap was not met "
                         f"both ways")
        return diffs + race_leftovers(top)


ROWS = [
    # Hidden names nobody can foretell.
    Row("another user pre-made .ziri-1-0.tmp to -99.tmp, the run being "
        "process 1 of its namespace",
        [Dir("work"), File("work/dobbs.bat", HANDOFF), Dir("out", uid=OTHER)]
        + [File(f"out/{name}", b"", uid=OTHER) for name in PRE_MADE]
        + [PidNamespace()], IM, 0,
        b"", [Holds("out/ZIRI.BAT", BATCH),
              Holds(f"out/{PRE_MADE[-1]}", b"", uid=OTHER),
              Lists("out", ["ZIRI.BAT"] + PRE_MADE)]),
    Row("the hidden names of three runs differ and hold no process id",
        WITH_OLD + [HiddenNamesDiffer()], IM, 0, b"",
        NEW_BATCH + [NoHidden()], runs=3),
    # Hidden names: after 100 taken ones the run stops; a directory that
    # refuses unnamed files, whichever way it says so, gets a named one.
    Row("every hidden name taken", WITH_OLD + [Inject("linkat", "EEXIST")],
        IM, 75, b"\nError 75 at pgm-ctr: 603\n",
        OLD_KEPT + [NoHidden(),
                    Calls(r"linkat\(", 100, "tries to name the new file")],
        cause=cause_line("closing the launch batch and putting it in place",
                         "../out/ZIRI.BAT", "no free hidden name")),
    *[Row(f"the unnamed file refused with {err}",
          WITH_OLD + [Inject("openat", err, CallHolding("O_TMPFILE"))],
          IM, 0, b"",
          NEW_BATCH + [NoHidden(), Calls(
              r'openat\(.*"\.ziri-[a-z]{12}\.tmp".*O_EXCL', 1,
              "hidden files made by name")])
      for err in ("EOPNOTSUPP", "EISDIR", "EINVAL")],

    # A file put in place of the one judged, while the run is held between
    # the check and its open: refused, nothing written to it.
    *[Row(f"another file put in place of {what} at its open",
          setup + [File(other, data),
                   HeldAt("openat", put_in_place(other, target),
                          os.path.basename(target))], IM, 75,
          f"\nError 75 at pgm-ctr: {location}\n".encode(),
          [Holds(target, data)] + after + [NoHidden()],
          cause=cause_line(BATCH_OPEN if location == 602 else HANDOFF_OPEN,
                           "../out/ZIRI.BAT" if location == 602
                           else "dobbs.bat", CHANGED))
      for what, setup, other, data, target, location, after in [
          ("the batch written in place", SECOND_LINK, "out/OTHER.BAT",
           VICTIM, "out/ZIRI.BAT", 602,
           [Holds("keep/COPY.BAT", OLD, same_inode=True),
            Lists("out", ["ZIRI.BAT"])]),
          ("our own FIFO as the batch", HAND_OFF + [FifoWithReader(
              "out/ZIRI.BAT")], "out/OTHER.BAT", VICTIM, "out/ZIRI.BAT", 602,
           [Lists("out", ["ZIRI.BAT"])]),
          ("the hand-off file", WITH_OLD, "work/OTHER.BAT",
           b"x 9600 y 9 /\r\n", "work/dobbs.bat", 202, OLD_KEPT)]],
    # A FIFO without a reader put there must not hold the run either.
    Row("a FIFO put in place of the batch written in place at its open",
        SECOND_LINK + [Fifo("out/OTHER.BAT"),
                       HeldAt("openat", put_in_place("out/OTHER.BAT",
                                                     "out/ZIRI.BAT"),
                              "ZIRI.BAT")], IM, 75, DENIED_AT_OPEN,
        [Holds("keep/COPY.BAT", OLD, same_inode=True),
         Lists("out", ["ZIRI.BAT"]), NoHidden()],
        cause=cause_line(BATCH_OPEN, "../out/ZIRI.BAT", CHANGED)),

    # The batch's directory swapped for another user's link to root's
    # directory 0700 while the run writes: nothing lands there.
    held_swap("the directory swapped for the link while the run is held at "
              "linkat", ("linkat",)),
    held_swap("the directory swapped for the link at linkat and back at the "
              "rename", ("linkat", "rename")),
    SwapLoop("the directory and the link exchanged in a loop during up to "
             "2000 runs in 20 s"),
]
