#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""The beep and Ctrl+C on a terminal: with standard error on a pseudo
terminal an unknown keyword gives a BEL, a pause of eight clock ticks (about
0.44 s) and the message; a Ctrl+C (SIGINT) during the pause ends the run with
status 130 and without the message, and discards what was typed ahead on the
terminal that is standard input; in a background job of that terminal it
ends the run the same way, and leaves the terminal alone.

Usage: terminal_test.py [--emulator WORDS] ZIRI_BINARY
  --emulator  the words that run a cross build's binary (emulation.py)
"""
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import termios
import time

from emulation import take_emulator

MESSAGE = b"No valid mailer specified"
KEYWORD_LINE = re.compile(rb"\n  KEYWORD   (.*), in any letter case\n")
HINT = b"Try 'ziri --help'."
TYPED = b"typed\n"  # A whole line, so that it is pending in canonical mode.


def read_screen(master):
    screen = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        screen += chunk
    return screen


def run(ziri, interrupt=False):
    """Runs ziri (a command: the binary, after an emulator's words) on an
    unknown keyword with standard error on a pseudo terminal. With
    `interrupt`, standard input is that terminal too: once the BEL is on the
    screen a line is typed ahead and SIGINT sent. Returns the status,
    standard output, the screen, the seconds taken and what was still
    pending on standard input afterwards."""
    master, slave = pty.openpty()
    # No echo: the screen shows only what ziri writes.
    attributes = termios.tcgetattr(slave)
    attributes[3] &= ~termios.ECHO
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    start = time.monotonic()
    p = subprocess.Popen(ziri + [".", "NOPE"],
                         stdin=slave if interrupt else subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=slave)
    screen = b""
    pending = None
    try:
        if interrupt:
            # The BEL is written before the pause starts.
            if select.select([master], [], [], 5)[0]:
                screen = os.read(master, 4096)
            os.write(master, TYPED)
            # The line reaches the slave's input queue asynchronously; wait
            # until it can be read there.
            if not select.select([slave], [], [], 5)[0]:
                raise RuntimeError("the typed line never reached the terminal")
            p.send_signal(signal.SIGINT)
        out, _ = p.communicate(timeout=10)
        elapsed = time.monotonic() - start
        if interrupt:
            os.set_blocking(slave, False)
            try:
                pending = os.read(slave, 4096)
            except BlockingIOError:
                pending = b""
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
        os.close(slave)
    screen += read_screen(master)
    os.close(master)
    return p.returncode, out, screen, elapsed, pending


def run_in_background(ziri):
    """Runs ziri on an unknown keyword as a background job of a shell with
    job control, on a pseudo terminal that is the controlling terminal of
    both; once the job's pid and the BEL are on the screen, sends the job
    SIGINT. Returns the job's status as the shell reports it (None: none
    within 10 s) and the screen."""
    shell, master = pty.fork()
    if shell == 0:
        try:
            os.execvp("bash", ["bash", "-c", 'set -m; "$@" . NOPE & '
                               'echo "pid=$!"; wait $!; echo "status=$?"',
                               "bash"] + ziri)
        finally:
            os._exit(127)
    screen = b""
    job = status = None
    deadline = time.monotonic() + 10
    try:
        while status is None and time.monotonic() < deadline:
            if select.select([master], [], [], 0.1)[0]:
                try:
                    screen += os.read(master, 4096)
                except OSError:  # The shell has gone.
                    break
            if job is None and (m := re.search(rb"pid=(\d+)", screen)):
                if b"\a" in screen:
                    job = int(m.group(1))
                    os.kill(job, signal.SIGINT)
            if m := re.search(rb"status=(\d+)\r?\n", screen):
                status = int(m.group(1))
    finally:
        if status != 130 and job is not None:
            try:
                os.kill(job, signal.SIGKILL)  # It may be stopped.
            except ProcessLookupError:
                pass
        if status is None:
            os.kill(shell, signal.SIGKILL)
        os.waitpid(shell, 0)
        os.close(master)
    return status, screen


def unknown_keyword_line(ziri):
    """The line about NOPE, with the keywords as the usage text lists them
    (the command-line test checks that list against the profile table);
    `ziri` is the command, an emulator's words first."""
    usage = subprocess.run([*ziri, "--help"], capture_output=True,
                           check=True).stdout
    keywords = KEYWORD_LINE.search(usage).group(1)
    return b"ziri: unknown mailer keyword 'NOPE' (" + keywords + b")"


def main():
    emulator, args = take_emulator(sys.argv[1:])
    ziri = emulator + args[:1]
    failures = []
    keyword = unknown_keyword_line(ziri)

    status, out, screen, elapsed, _ = run(ziri)
    if status != 2:
        failures.append(f"unknown keyword: status {status}, expected 2")
    # The terminal shows each newline as CR LF.
    if screen != b"\a" + b"".join(line + b"\r\n"
                                  for line in (MESSAGE, keyword, HINT)):
        failures.append(f"unknown keyword: screen {screen!r}")
    # Eight ticks of 18.2 Hz are 0.44 s; a slow machine may take longer to
    # start, but not a second more.
    if not 0.40 <= elapsed <= 1.5:
        failures.append(f"unknown keyword: the beep lasted {elapsed:.3f} s")
    if out:
        failures.append(f"unknown keyword: standard output {out!r}")

    status, out, screen, elapsed, pending = run(ziri, interrupt=True)
    if status != 130:
        failures.append(f"Ctrl+C during the beep: status {status}, expected 130")
    if (MESSAGE in screen or keyword in screen or HINT in screen
            or not screen.startswith(b"\a")):
        failures.append(f"Ctrl+C during the beep: screen {screen!r}")
    if pending:
        failures.append(f"Ctrl+C during the beep: typed-ahead {pending!r} "
                        "still pending")

    runs = 2
    background = "Ctrl+C during the beep in a background job"
    if shutil.which("bash") is None:
        print(f"SKIP {background}: bash is not installed")
    else:
        runs += 1
        status, screen = run_in_background(ziri)
        if status != 130:
            failures.append(f"{background}: status {status}, expected 130")
        if MESSAGE in screen:
            failures.append(f"{background}: screen {screen!r}")

    for failure in failures:
        print("FAIL", failure)
    print(f"{runs} terminal runs, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
