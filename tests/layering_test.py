#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Checks the include rules of the code map: host/ includes nothing of
ours, frame/ only host/, handoff/ and output/ only frame/ and host/ (never
each other), entry/ anything; and no two units include each other, directly
or through others (a unit is name.h with name.cc).

Usage: layering_test.py SOURCE_DIR
"""
import os
import re
import sys

ALLOWED = {
    "host": {"host"},
    "frame": {"frame", "safefile", "host"},
    "safefile": {"safefile", "frame", "host"},
    "handoff": {"handoff", "frame", "host"},
    "output": {"output", "frame", "host"},
    "entry": {"entry", "handoff", "output", "frame", "safefile", "host"},
}
INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def main():
    root = sys.argv[1]
    failures = []
    edges = {}  # unit -> units it includes
    for folder in ALLOWED:
        for name in sorted(os.listdir(os.path.join(root, folder))):
            if not name.endswith((".h", ".cc")) or name.endswith("_test.cc"):
                continue
            unit = f"{folder}/{name.rsplit('.', 1)[0]}"
            with open(os.path.join(root, folder, name)) as f:
                includes = INCLUDE.findall(f.read())
            for inc in includes:
                layer = inc.split("/")[0]
                if layer not in ALLOWED[folder]:
                    failures.append(f"{folder}/{name} includes {inc}")
                target = inc.rsplit(".", 1)[0]
                if target != unit:
                    edges.setdefault(unit, set()).add(target)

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
