# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT

"""What ziri writes when a step fails, for the test scripts: the error
report and the line after it, "ziri: STEP (NAME): CAUSE", whose step is the
description frame/locations.h gives the report's location."""
import os
import re

REPORT = re.compile(rb"\nError (\d+)(?: at pgm-ctr: (\d+))?\n")


def step_descriptions():
    """The step of each location, as frame/locations.h describes it."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                        "frame", "locations.h")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    pattern = r'X\(k\w+, (\d+), "((?:[^"\\]|\\.)*)"\)'
    return {int(number): step.encode().replace(b'\\"', b'"')
            .replace(b"\\\\", b"\\")
            for number, step in re.findall(pattern, text)}


STEPS = step_descriptions()


def log_report(error, location):
    """Appends "ERROR LOCATION" to the file ZIRI_TEST_REPORTS names, for
    the check that LOCATIONS lists every error number a step gives."""
    path = os.environ.get("ZIRI_TEST_REPORTS")
    if path:
        with open(path, "ab") as f:
            f.write(error + b" " + location + b"\n")


def split_report(err):
    """(the error report, the line after it or None); the whole of `err`
    and None where it holds no report."""
    m = REPORT.match(err or b"")
    if not m:
        return err, None
    if m.group(2):
        log_report(m.group(1), m.group(2))
    return err[:m.end()], err[m.end():]


def cause_parts(report, line):
    """(name, cause) of the line after `report`, or a string that says why
    it is not one line "ziri: STEP (NAME): CAUSE" for the report's step."""
    location = REPORT.match(report).group(2)
    step = STEPS.get(int(location)) if location else b"the run"
    head = b"ziri: " + step
    if (line is None or not line.startswith(head) or not line.endswith(b"\n")
            or line.count(b"\n") != 1):
        return (f"the line after the report is {line!r}, expected one line "
                f"that begins {head!r}")
    rest = line[len(head):-1]
    name = b""
    if rest.startswith(b" ("):
        name, _, rest = rest[2:].rpartition(b"): ")
        rest = b": " + rest
    if not rest.startswith(b": ") or len(rest) < 3:
        return f"the line {line!r} gives no cause"
    return name, rest[2:]
