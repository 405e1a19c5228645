#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""The hostile harness refuses, when a table loads, a row whose fixtures
cannot go together or that expects an error report but not the cause line
after it, names the group of a row by its fixtures' needs, and checks the
cause line a row states."""
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from hostile.fixtures import (AsUser, CapsDropped, ClosedStandard,  # noqa
                              Dir, File, HeldAt, Inject, Mounted, Nohup,
                              OwnUserNamespace, PidNamespace, PlantedName,
                              SignalAtWrite, StderrTerminal, StdoutFull,
                              StdoutGone, Symlink)
from hostile.harness import (OTHER, Reported, Row, TableError,  # noqa
                             Unchecked, check_cause)
from hostile.layouts import BATCH_OPEN, IM, WITH_OLD, cause_line  # noqa

REFUSED = [
    ("two fixtures claim standard output", [StdoutFull(), StdoutGone()],
     "both claim standard stdout"),
    ("closed descriptors and a terminal on standard error",
     [ClosedStandard(), StderrTerminal()], "both claim standard stderr"),
    ("a signal at the write and a failed write",
     [SignalAtWrite(signal.SIGTERM), Inject("writev", "EIO")],
     "both act through strace on writev"),
    ("a hold at the open and a failed open",
     [HeldAt("openat", None), Inject("openat", "EIO")], "both act through strace on openat"),
    ("a user namespace without a user to make it", [OwnUserNamespace()],
     "no user to make it"),
    ("calls counted from the handlers under -P",
     [Inject("openat", "EIO", path="dobbs.bat"), Inject("close", "EINTR")],
     "under strace -P"),
    ("two wrappers as root", [CapsDropped("chown"), Nohup()],
     "both wrap the command as root"),
]

GROUPS = [
    ([], "none"),
    ([Dir("out/x", uid=OTHER)], "other-user"),
    ([AsUser(OTHER), Inject("close", "EINTR")], "other-user-strace"),
    ([PlantedName("out/COPY.BAT", "out/ZIRI.BAT")], "other-user-hardlinks"),
    ([File("out/x", b"", uid=OTHER), PidNamespace()], "other-user-pidns"),
    ([File("out/x", b"", uid=OTHER), CapsDropped("chown")], "root-caps"),
    ([Symlink("out/y", "out/x", by=OTHER), Mounted("true")],
     "other-user-mountns"),
    ([Inject("close", "EINTR"), Mounted("true")], "root-mountns"),
]


class Tables(unittest.TestCase):
    def test_refused(self):
        for what, fixtures, why in REFUSED:
            with self.subTest(what):
                with self.assertRaisesRegex(TableError, why):
                    Row(what, WITH_OLD + fixtures, IM, 0)

    def test_a_report_states_its_cause_line(self):
        report = b"\nError 75 at pgm-ctr: 602\n"
        for status, stderr in [(75, report), (Reported(611), b"")]:
            with self.subTest(status=status):
                with self.assertRaisesRegex(TableError, "without the cause"):
                    Row("r", WITH_OLD, IM, status, stderr)
                for cause in [b"ziri: the run: failed\n",
                              Unchecked("it names a temporary file")]:
                    Row("r", WITH_OLD, IM, status, stderr, cause=cause)
        # No report expected, or standard error not looked at.
        Row("r", WITH_OLD, IM, 0, b"")
        Row("r", WITH_OLD, IM, 76, None)

    def test_the_cause_line_stated_is_the_one_checked(self):
        report = b"\nError 75 at pgm-ctr: 602\n"
        line = cause_line(BATCH_OPEN, "../out/ZIRI.BAT", "read-only")
        top = "/scratch/row1"
        for cause, wrong in [
                (line, False),
                (cause_line(BATCH_OPEN, "../out/ZIRI.BAT", "is a directory"),
                 True),
                (cause_line(BATCH_OPEN, "../out/ZIRI.BAT", "{top}"), True),
                (Unchecked("any cause"), False)]:
            with self.subTest(cause=cause):
                row = Row("r", WITH_OLD, IM, 75, report, cause=cause)
                diffs = check_cause(row, top, report, line)
                self.assertEqual(bool(diffs), wrong, diffs)
        # "{top}" stands for the row's directory, "{cwd}" for where it ran.
        for placeholder, path in [("{top}", top), ("{cwd}", top + "/work")]:
            row = Row("r", WITH_OLD, IM, 75, report,
                      cause=cause_line(BATCH_OPEN, "../out/ZIRI.BAT",
                                       placeholder))
            seen = cause_line(BATCH_OPEN, "../out/ZIRI.BAT", path)
            self.assertEqual(check_cause(row, top, report, seen), [])

    def test_groups(self):
        for fixtures, group in GROUPS:
            with self.subTest(group):
                self.assertEqual(Row("r", WITH_OLD + fixtures, IM, 0).group,
                                 group)


if __name__ == "__main__":
    unittest.main()
