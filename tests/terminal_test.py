#!/usr/bin/env python3
"""The beep and Ctrl+C on a terminal: with standard error on a pseudo
terminal an unknown keyword gives a BEL, a pause of eight clock ticks and the
message; a Ctrl+C (SIGINT) during the pause ends the run with status 130 and
without the message.

Usage: terminal_test.py ZIRI_BINARY
"""
import os
import pty
import signal
import subprocess
import sys
import time

MESSAGE = b"No valid mailer specified"


def run(ziri, interrupt_after=None):
    master, slave = pty.openpty()
    start = time.monotonic()
    p = subprocess.Popen([ziri, ".", "NOPE"], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    if interrupt_after is not None:
        time.sleep(interrupt_after)
        p.send_signal(signal.SIGINT)
    out, _ = p.communicate(timeout=10)
    elapsed = time.monotonic() - start
    screen = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        screen += chunk
    os.close(master)
    return p.returncode, out, screen, elapsed


def main():
    ziri = sys.argv[1]
    failures = []

    status, out, screen, elapsed = run(ziri)
    if status != 2:
        failures.append(f"unknown keyword: status {status}, expected 2")
    if not screen.startswith(b"\a") or MESSAGE not in screen:
        failures.append(f"unknown keyword: screen {screen!r}")
    if elapsed < 0.40:
        failures.append(f"unknown keyword: the beep lasted {elapsed:.3f} s")
    if out:
        failures.append(f"unknown keyword: standard output {out!r}")

    status, out, screen, elapsed = run(ziri, interrupt_after=0.15)
    if status != 130:
        failures.append(f"Ctrl+C during the beep: status {status}, expected 130")
    if MESSAGE in screen or not screen.startswith(b"\a"):
        failures.append(f"Ctrl+C during the beep: screen {screen!r}")

    for failure in failures:
        print("FAIL", failure)
    print(f"2 terminal runs, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
