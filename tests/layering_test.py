#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Checks the include rules of the code map: host/ includes nothing of
ours, safefile/ only host/, frame/ only safefile/ and host/, handoff/ and
output/ only frame/, safefile/ and host/ (never each other), entry/
anything; only the units that may end the run include frame/run_end.h or
host/process.h (the stops, and the process end under them), also through
the headers they include; no other header declares a way to end the run,
and no other code calls the C library's own ends (exit, _exit, abort ...);
and no two units include each other, directly or through others (a unit is
name.h with name.cc).

Usage: layering_test.py SOURCE_DIR
"""
import os
import re
import sys

ALLOWED = {
    "host": {"host"},
    "safefile": {"safefile", "host"},
    "frame": {"frame", "safefile", "host"},
    "handoff": {"handoff", "frame", "safefile", "host"},
    "output": {"output", "frame", "safefile", "host"},
    "entry": {"entry", "handoff", "output", "frame", "safefile", "host"},
}
# The units that may end the run: the program's own operations. Everything
# below them returns a failure or a result. frame/text and frame/fields are
# among them because the text operations stop the run for lack of memory,
# as every operation of the program does; frame/text_file is the front of
# the file operations, which stop at the step that failed.
MAY_END_RUN = {"frame/run_end", "frame/text_file", "frame/text",
               "frame/fields"}
MAY_END_RUN_FOLDERS = {"handoff", "output", "entry"}
# The headers that declare a way to end the run: the stops, and the process
# end that the stops (and the run's clean-up) call.
STOP_HEADERS = {"frame/run_end.h", "host/process.h"}
# The only code that ends the process itself: the process end, and the
# signal handler that ends a run broken by Ctrl+C.
PROCESS_ENDERS = {"host/process.cc", "host/signals.cc"}
PROCESS_END_CALL = re.compile(
    r"\b(?:std::)?(?:exit|_exit|_Exit|abort|quick_exit|terminate)\s*\(")
# Headers that may declare a function that never returns: the stops, the
# process end below them, and the program itself.
NORETURN_HEADERS = {"frame/run_end.h", "host/process.h",
                    "entry/main_program.h"}
INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)
NORETURN = re.compile(r"\[\[noreturn\]\]")


def main():
    root = sys.argv[1]
    failures = []
    edges = {}  # unit -> units it includes
    header_includes = {}  # folder/name.h -> what it includes
    files = {}  # folder/name -> what it includes
    for folder in ALLOWED:
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if not name.endswith((".h", ".cc")) or name.endswith("_test.cc"):
                continue
            unit = f"{folder}/{name.rsplit('.', 1)[0]}"
            with open(os.path.join(root, folder, name)) as f:
                text = f.read()
            includes = INCLUDE.findall(text)
            files[f"{folder}/{name}"] = includes
            if name.endswith(".h"):
                header_includes[f"{folder}/{name}"] = includes
            code = "\n".join(line.split("//", 1)[0]
                             for line in text.splitlines())
            if (f"{folder}/{name}" not in PROCESS_ENDERS and
                    (call := PROCESS_END_CALL.search(code))):
                failures.append(f"{folder}/{name} ends the process itself: "
                                f"{call.group(0)}")
            if (name.endswith(".h") and NORETURN.search(text) and
                    f"{folder}/{name}" not in NORETURN_HEADERS):
                failures.append(f"{folder}/{name} declares a way to end the "
                                "run")
            for inc in includes:
                layer = inc.split("/")[0]
                if layer not in ALLOWED[folder]:
                    failures.append(f"{folder}/{name} includes {inc}")
                target = inc.rsplit(".", 1)[0]
                if target != unit:
                    edges.setdefault(unit, set()).add(target)

    # Only the units that may end the run see the stops or the process end,
    # also through the headers they include.
    def reaches_stops(includes, seen):
        for inc in includes:
            if inc in STOP_HEADERS:
                return [inc]
            if inc in seen or inc not in header_includes:
                continue
            seen.add(inc)
            if (chain := reaches_stops(header_includes[inc], seen)):
                return [inc] + chain
        return None

    for path, includes in sorted(files.items()):
        folder = path.split("/")[0]
        unit = path.rsplit(".", 1)[0]
        if (unit in MAY_END_RUN or folder in MAY_END_RUN_FOLDERS or
                unit == "host/process"):
            continue
        if (chain := reaches_stops(includes, set())):
            failures.append(f"{path} may not end the run but sees "
                            f"{chain[-1]}: " + " -> ".join(chain))

    # Depth-first search for a cycle among units.
    state = {}

    def visit(unit, path):
        state[unit] = "open"
        for nxt in sorted(edges.get(unit, ())):
            if state.get(nxt) == "open":
                failures.append("include cycle: " +
                                " -> ".join(path[path.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[unit] = "done"

    for unit in sorted(edges):
        if unit not in state:
            visit(unit, [unit])

    for failure in failures:
        print("FAIL", failure)
    print(f"{len(edges)} units checked, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
