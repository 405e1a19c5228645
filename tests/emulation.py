# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""The emulator of a cross build, as the test scripts take it: a leading
`--emulator WORDS` on their command line (CMake passes the toolchain's
CMAKE_CROSSCOMPILING_EMULATOR there), whose words go in front of ziri
wherever a script runs it. Nothing is left to binfmt_misc: a script that
ran the target's ziri without these words would fail with ENOEXEC."""
import shlex


def take_emulator(args):
    """Returns (the emulator's words, [] in a native build; the rest of
    `args`)."""
    if len(args) >= 2 and args[0] == "--emulator":
        return shlex.split(args[1]), args[2:]
    return [], list(args)


def skip_note(emulator, what, why):
    """The line a script prints where it skips `what` under the emulator."""
    return f"SKIP {what} under the emulator {emulator[0]}: {why}"
