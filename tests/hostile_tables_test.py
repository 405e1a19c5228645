#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""The hostile harness refuses, when a table loads, a row whose fixtures
cannot go together, and names the group of a row by its fixtures' needs."""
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
from hostile.harness import OTHER, Row, TableError  # noqa: E402
from hostile.layouts import IM, WITH_OLD  # noqa: E402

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

    def test_groups(self):
        for fixtures, group in GROUPS:
            with self.subTest(group):
                self.assertEqual(Row("r", WITH_OLD + fixtures, IM, 0).group,
                                 group)


if __name__ == "__main__":
    unittest.main()
