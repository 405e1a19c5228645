#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Lists the program's mutable static storage and compares it with
tests/writable_objects.txt, where each entry gives its reason.

Reads the symbol tables of the program's archives and of the ziri target's
own objects (readelf -sW, names shown by c++filt): every object in .data, .bss, .tdata or .tbss
(not .data.rel.ro, which is written once when the program is loaded, and
not the DW.ref.* words of the unwinder). A guard variable counts with the
static it guards.

Usage: writable_objects_test.py LIST FILE...
"""
import re
import subprocess
import sys

WRITABLE = (".data", ".bss", ".tdata", ".tbss")
MEMBER = re.compile(r"^File: .*\((.*)\)$")
SECTION = re.compile(r"^\s*\[\s*(\d+)\]\s+(\S+)")
SYMBOL = re.compile(
    # readelf gives a size of 100,000 bytes or more in hex.
    r"^\s*\d+:\s+[0-9a-f]+\s+(?:0x[0-9a-f]+|\d+)\s+(?:OBJECT|TLS)\s+\S+\s+\S+"
    r"\s+(\d+)\s+(.+)$")
GUARD = "guard variable for "


def writable_objects(path):
    """Yields (object file, symbol) for each writable object of `path`."""
    listing = subprocess.run(["readelf", "-SsW", path], check=True,
                             capture_output=True, text=True).stdout
    member = path.rsplit("/", 1)[-1]
    sections = {}
    for line in listing.splitlines():
        if m := MEMBER.match(line):
            member, sections = m.group(1), {}
        elif m := SECTION.match(line):
            sections[m.group(1)] = m.group(2)
        elif m := SYMBOL.match(line):
            section = sections.get(m.group(1), "")
            # A compiler may number a local symbol (clang: "NAME.2").
            name = re.sub(r"\.\d+$", "", m.group(2).strip())
            if section.startswith(".data.rel.ro") or name.startswith(
                    "DW.ref."):
                continue
            if not section.startswith(WRITABLE):
                continue
            yield member, name


def demangled(names):
    """`names` as c++filt shows them, in the same order."""
    shown = subprocess.run(["c++filt"], input="\n".join(names), check=True,
                           capture_output=True, text=True).stdout
    return shown.splitlines()


def listed(path):
    """The entries of the list: (object file, symbol) -> reason."""
    entries = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            where, _, reason = line.partition(" | ")
            member, _, symbol = where.partition(" ")
            if not reason.strip():
                print(f"FAIL no reason given for {where}")
                sys.exit(1)
            entries[(member, symbol.strip())] = reason.strip()
    return entries


def main():
    expected = listed(sys.argv[1])
    found = set()
    guards = set()
    objects = [o for path in sys.argv[2:] for o in writable_objects(path)]
    names = demangled([name for _, name in objects])
    for (member, _), name in zip(objects, names):
        if name.startswith(GUARD):
            guards.add((member, name[len(GUARD):]))
        else:
            found.add((member, name))
    failures = []
    for entry in sorted(found - expected.keys()):
        failures.append("not in the list: %s %s" % entry)
    for entry in sorted(expected.keys() - found):
        failures.append("listed but not found: %s %s" % entry)
    for entry in sorted(guards - found):
        failures.append("a guard without its static: %s %s" % entry)
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(found)} writable objects, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
