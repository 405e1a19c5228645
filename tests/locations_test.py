#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""The manual's LOCATIONS section against what the tests saw: every error
report the suite's runs gave ("ERROR LOCATION" lines that the test support
appends to the log) must have its error number listed at its step (or said
to stop any step). The installed page is checked: the build adds the
blocks of profiles that man/ziri.1 lacks, and this test prints those lines
ready to paste into man/ziri.1. Run after the other tests (a CTest fixture
orders it); skipped where no report was logged.

Usage: locations_test.py MAN_PAGE_SOURCE MAN_PAGE_BUILT REPORT_LOG
"""
import difflib
import os
import re
import sys

SKIP = 77
# "53:", "62, 15, 72: as at 203.", "75 also:" at the start of a line, and
# "; 244:" within one, as man/man_page.cc reads them.
LISTED = re.compile(r"(?:^|; )(\d+(?:, \d+)*)(?: also)?:")
ANY_STEP = re.compile(r"Error (\d+) \([^)]*\) can stop any step")


def section(path, name=".SH LOCATIONS"):
    lines, inside = [], False
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            if line.startswith(".SH"):
                inside = line == name
            elif inside:
                lines.append(line)
    return lines


def listed_errors(lines):
    """({location: {error numbers}}, {numbers that stop any step})."""
    entries, number, any_step = {}, None, set()
    for i, line in enumerate(lines):
        if line.startswith(".SS "):
            number = None
        elif line.startswith(".B ") and i > 0 and lines[i - 1] == ".TP":
            number = int(line[3:])
            entries[number] = set()
        elif number is None:
            any_step.update(int(n) for n in ANY_STEP.findall(line))
        elif not line.startswith("."):
            for numbers in LISTED.findall(line):
                entries[number].update(int(n) for n in numbers.split(", "))
    return entries, any_step


def to_paste(source, built):
    """The lines the installed page's LOCATIONS has and man/ziri.1's does
    not, each run of them with the line it goes before."""
    out = []
    matcher = difflib.SequenceMatcher(a=source, b=built, autojunk=False)
    for op, a1, _, b1, b2 in matcher.get_opcodes():
        if op in ("insert", "replace"):
            before = source[a1] if a1 < len(source) else "the next .SH"
            out.append(f"before the line {before!r}:")
            out += built[b1:b2]
    return out


def main():
    source_page, built_page, log = sys.argv[1:4]
    source, built = section(source_page), section(built_page)
    if source != built:
        print("man/ziri.1's LOCATIONS lacks what the tables give; to paste "
              "(and to write the prose of each step):")
        print("\n".join(to_paste(source, built)))
    entries, any_step = listed_errors(built)
    if not os.path.exists(log) or os.path.getsize(log) == 0:
        print("skipped: no error report was logged (run with the suite)")
        return SKIP
    seen = set()
    with open(log, encoding="ascii") as f:
        for line in f:
            error, location = map(int, line.split())
            seen.add((location, error))
    missing = sorted((location, error) for location, error in seen
                     if error not in any_step
                     and error not in entries.get(location, set()))
    for location, error in missing:
        where = ("" if location in entries
                 else " (a step LOCATIONS does not have)")
        print(f"error {error} at {location}{where} is not in LOCATIONS; "
              f"under .B {location} add:\n.br\n{error}: WHEN IT HAPPENS.")
    print(f"{len(seen)} pairs of step and error seen, {len(missing)} not "
          "listed")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
