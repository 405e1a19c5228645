#!/usr/bin/env python3
"""Makes each system call of a normal run fail once, one at a time, and
checks that the run ends soundly every time.

A normal run is traced first. Every open, read, write, getdents, stat,
rename, close and chmod that the program makes after installing its
handlers is then failed on its own (strace's fault injection) with the errno
that a real failure would give. Each such run must either succeed with the
whole new launch batch (a failure the program rightly ignores) or stop with
the error number that the errno means, at the location of the step that made
the call, leaving the old launch batch byte for byte and no temporary file.

Usage: fault_matrix.py ZIRI_BINARY
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
HANDOFF = b"CONNECT 14400 12:00 3 /ARQ/V42BIS\r\n"
OLD_BATCH = b"@ECHO OFF\r\nWILDCAT /B 300 1\r\n"
FRAME = b"REM  ===================================== \r\n"
NEW_BATCH = (b"@ECHO OFF\r\nWILDCAT /B 14400MNP 3\r\n" + FRAME +
             b"REM    WILDCAT launch batch made by ZIRI   \r\n"
             b"REM    ZIRI - mailer hand-off translator   \r\n" + FRAME)

# Errnos to inject per call, and the error number each one means.
INJECT = {
    "openat": ["EACCES", "ENOENT", "EMFILE"],
    "read": ["EIO"],
    "write": ["ENOSPC", "EIO"],
    "getdents64": ["EIO"],
    "newfstatat": ["EACCES", "EIO"],
    "rename": ["EXDEV", "EACCES"],
    "close": ["EIO"],
    "fchmod": ["EPERM"],
    "unlink": ["EIO"],
}
NUMBER = {"EACCES": 75, "EPERM": 75, "EMFILE": 67, "EIO": 72, "ENOSPC": 61,
          "EXDEV": 74, "ENOENT": 76}

# LeakSanitizer cannot run under ptrace; the sanitizer build still checks
# everything else.
ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")

LINE = re.compile(r"^(\w+)\((.*)\)\s+= (-?\w+)")


def prepare(root):
    work = os.path.join(root, "work")
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(os.path.join(work, "out"))
    with open(os.path.join(work, "dobbs.bat"), "wb") as f:
        f.write(HANDOFF)
    with open(os.path.join(work, "out", "ZIRI.BAT"), "wb") as f:
        f.write(OLD_BATCH)
    return work


def run(ziri, work, strace_args):
    cmd = ["strace", "-qq", "-o", os.path.join(work, "..", "trace")]
    cmd += strace_args + [ziri, "out", "IM", "3"]
    p = subprocess.run(cmd, cwd=work, stdin=subprocess.DEVNULL, env=ENV,
                       capture_output=True, start_new_session=True)
    return p.returncode, p.stderr.decode("latin-1")


def signal_runs(ziri, root):
    """Signals while the batch is being written (the third write is held
    up): SIGINT changes nothing; SIGTERM and SIGHUP end the run, and the old
    batch stays with no temporary file left."""
    import signal
    import time
    failures = []
    for sig, expect_success in ((signal.SIGINT, True), (signal.SIGTERM, False),
                                (signal.SIGHUP, False)):
        work = prepare(root)
        cmd = ["strace", "-qq", "-o", os.devnull, "-e", "trace=write",
               "-e", "inject=write:delay_enter=800000:when=3", ziri, "out",
               "IM", "3"]
        p = subprocess.Popen(cmd, cwd=work, stdin=subprocess.DEVNULL, env=ENV,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True)
        time.sleep(0.4)
        with open(f"/proc/{p.pid}/task/{p.pid}/children") as f:
            children = f.read().split()
        if len(children) != 1:
            failures.append(f"{sig.name}: no traced child found")
            p.kill()
            p.wait()
            continue
        os.kill(int(children[0]), sig)
        _, err = p.communicate(timeout=10)
        out_dir = os.path.join(work, "out")
        entries = sorted(os.listdir(out_dir))
        with open(os.path.join(out_dir, "ZIRI.BAT"), "rb") as f:
            batch = f.read()
        label = f"{sig.name} during a write"
        if entries != ["ZIRI.BAT"]:
            failures.append(f"{label}: left {entries}")
        if expect_success:
            if p.returncode != 0 or err or batch != NEW_BATCH:
                failures.append(f"{label}: status {p.returncode} {err!r}")
        else:
            if p.returncode == 0 or batch != OLD_BATCH:
                failures.append(f"{label}: status {p.returncode}, batch "
                                f"{'old' if batch == OLD_BATCH else 'changed'}")
    return failures


def classify(trace_lines):
    """Returns (name, n, location, benign, what) for each call to inject.

    n counts the calls of that name from the start of the process, as
    strace's when= does. The location is the step the call belongs to."""
    counts = {}
    calls = []
    started = False
    phase = "handoff_open"
    handoff_fd = None
    quiet = {}  # Open descriptor -> whether the program ignores its close.
    writes = 0
    for line in trace_lines:
        m = LINE.match(line)
        if not m:
            continue
        name, args, result = m.groups()
        counts[name] = counts.get(name, 0) + 1
        if not started:
            started = name == "rt_sigaction" and args.startswith("SIGINT")
            continue
        if phase == "done":
            continue
        location = None
        benign = False
        if phase == "handoff_open":
            location = 202
            if name == "openat" and "dobbs.bat" in args:
                handoff_fd = result
            elif name == "read":
                phase = "handoff_read"
                location = 203
        elif phase == "handoff_read":
            location = 203
            if name == "close" and args == handoff_fd:
                location = 204
                phase = "batch_open"
        elif phase == "batch_open":
            location = 602
            if name == "write":
                phase = "batch_lines"
        if phase == "batch_lines":
            if name == "write":
                writes += 1
                line_number = (writes + 1) // 2
                location = 600 + 10 * line_number + (1 if writes % 2 else 2)
            elif name == "close":
                location = 603
            elif name == "rename":
                location = 603
                phase = "done"
        # Directory listings and the write-permission probe are closed
        # without looking at the result: nothing was written through them.
        if name == "openat":
            quiet[result] = "O_DIRECTORY" in args or "O_NONBLOCK" in args
        if name == "close":
            benign = quiet.pop(args, False)
        if name in INJECT:
            what = ("open of the hand-off file"
                    if name == "openat" and "dobbs.bat" in args
                    else re.sub(r"\s+", " ", line.strip()))
            calls.append((name, counts[name], location, benign, what))
    return calls


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if shutil.which("strace") is None:
        print("strace is not installed: skipped")
        return SKIP
    ziri = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory(prefix="ziri-faults-") as root:
        work = prepare(root)
        status, err = run(ziri, work, [])
        with open(os.path.join(root, "trace"), encoding="latin-1") as f:
            trace = f.read().splitlines()
        if status != 0 or err:
            print("the normal run failed:", status, err)
            return 1
        calls = classify(trace)
        injected = 0
        for name, n, location, benign, what in calls:
            for errno_name in INJECT[name]:
                work = prepare(root)
                status, err = run(ziri, work, [
                    "-e", f"inject={name}:error={errno_name}:when={n}"])
                injected += 1
                label = f"{name} #{n} {errno_name} ({what})"
                out_dir = os.path.join(work, "out")
                entries = sorted(os.listdir(out_dir))
                with open(os.path.join(out_dir, "ZIRI.BAT"), "rb") as f:
                    batch = f.read()
                if entries != ["ZIRI.BAT"]:
                    failures.append(f"{label}: left {entries}")
                if benign:
                    if status != 0 or err or batch != NEW_BATCH:
                        failures.append(f"{label}: expected success, got "
                                        f"status {status} {err!r}")
                    continue
                number = NUMBER[errno_name]
                if errno_name == "ENOENT" and "hand-off" in what:
                    number = 53
                expected = f"\nError {number} at pgm-ctr: {location}\n"
                if status != number or err != expected:
                    failures.append(f"{label}: expected {expected!r} status "
                                    f"{number}, got {err!r} status {status}")
                if batch != OLD_BATCH:
                    failures.append(f"{label}: the old launch batch changed")
        failures += signal_runs(ziri, root)
    for failure in failures:
        print("FAIL", failure)
    print(f"{injected} injections and 3 signal runs, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
