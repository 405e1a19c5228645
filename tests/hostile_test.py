#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Runs ziri where other users, signals, limits and odd files make a shared
Linux host hostile, one row per case, and checks that each run ends soundly:
its exit status, standard error, the files left behind, the contents, owner
and mode of the launch batch and that what another user's link points at
stays untouched.

The harness is in hostile/harness.py, the fixtures rows are made of in
hostile/fixtures.py, and the rows in tables by topic (hostile/causes.py,
streams.py, names.py, links.py, owners.py, second_names.py, trust.py,
signals.py, races.py, file_systems.py, access_lists.py). A row's group
comes from what its fixtures need (root to act as another user, strace,
file leases, to exchange two names at once, a pid, user or mount
namespace, a dropped capability, an image through a loop device, access
ACLs, or nothing). With --needs GROUP only that group's rows run, and the
script exits 77 (skipped) when what the group needs is missing here (a row
of it could not run), 1 when a row failed and 0 when every row of it ran
and passed; so each group is a test of its own. Without --needs every row runs, each row that cannot run
here is named as skipped, and the script exits 77 only when nothing ran.
No row changes a setting of the whole machine: mounts are made in a mount
namespace of the run's own or of the harness's.

Under a cross build's emulator (--emulator WORDS, see emulation.py) ziri
runs through a script that names the emulator, and the rows that need what
emulation does not give (strace of ziri's own calls) are skipped, saying
so.

Usage: hostile_test.py [--emulator WORDS] [--needs GROUP] ZIRI_BINARY
       hostile_test.py --groups    (the group names, one a line)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from hostile import (access_lists, causes, file_systems, links,  # noqa
                     names, owners, races, second_names, signals, streams,
                     trust)
from hostile.harness import main  # noqa: E402

ROWS = (causes.ROWS + streams.ROWS + names.ROWS + links.ROWS + owners.ROWS
        + second_names.ROWS + trust.ROWS + signals.ROWS + races.ROWS
        + file_systems.ROWS + access_lists.ROWS)

if __name__ == "__main__":
    sys.exit(main(ROWS, sys.argv, __doc__))
