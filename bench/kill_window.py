#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""Kills runs of the typical job with SIGKILL at random instants and counts
the hidden files they leave: the window no signal handler can cover.

Usage: bench/kill_window.py ZIRI RUNS DIRECTORY [SEED]
DIRECTORY is made if missing; name one on the file system to measure.
"""
import glob
import os
import random
import signal
import subprocess
import sys
import time


def main():
    ziri, runs, top = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    random.seed(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    os.makedirs(os.path.join(top, "out"), exist_ok=True)
    with open(os.path.join(top, "dobbs.bat"), "wb") as f:
        f.write(b"CONNECT 14400 60 1 /ARQ/V42BIS\r\n")
    left = killed = 0
    for _ in range(runs):
        p = subprocess.Popen([ziri, "out", "IM", "3"], cwd=top,
                             stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        time.sleep(random.uniform(0, 0.0015))
        try:
            os.kill(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if p.wait() == -signal.SIGKILL:
            killed += 1
        for hidden in glob.glob(os.path.join(top, "out", ".ziri-*.tmp")):
            left += 1
            os.unlink(hidden)
    print(f"{runs} runs, {killed} ended by SIGKILL, {left} hidden files left")


if __name__ == "__main__":
    main()
