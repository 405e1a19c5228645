#!/usr/bin/env python3
"""Makes each system call of a normal run fail once, one at a time, and
sends signals while the batch is written; every run must end soundly.

A normal run is traced first, in three ways of writing the batch: replacing
it through a file without a name (the usual way), replacing it through a
named hidden file (where the directory refuses unnamed files, forced by
failing that open with EOPNOTSUPP), and in place (the batch has a second
hard link). Every open, read, write, getdents, stat, access, link, rename,
close, chmod, lock, dup and truncate that the program makes after
installing its handlers is then failed on its own with strace's fault
injection. Each such run must either succeed with the whole new batch (a
failure the program rightly works around) or stop with the error number
that the errno means, at the location of the step that made the call, and
leave the old batch byte for byte (in place: the old batch or an empty one,
never a part) and no temporary file. A call made after the batch is in
place must never fail the run.

Usage: fault_matrix.py ZIRI_BINARY
"""
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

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
    "read": ["EIO", "EINTR"],
    "write": ["ENOSPC", "EIO"],
    "getdents64": ["EIO"],
    "newfstatat": ["EACCES", "EIO"],
    "faccessat2": ["EACCES", "EROFS"],
    "linkat": ["EIO", "EEXIST", "ENOENT"],
    "rename": ["EXDEV", "EACCES"],
    "close": ["EIO", "EINTR"],
    "fchmod": ["EIO", "EPERM", "ENOSYS"],
    "fchown": ["EIO"],
    "flock": ["EAGAIN", "ENOLCK"],
    "fcntl": ["EMFILE"],
    "ftruncate": ["EIO"],
}
NUMBER = {"EACCES": 75, "EMFILE": 67, "EIO": 72, "ENOSPC": 61, "EXDEV": 74,
          "ENOENT": 76, "EROFS": 70, "EAGAIN": 70, "ENOLCK": 75}

# LeakSanitizer cannot run under ptrace; the sanitizer build still checks
# everything else. A SIGSEGV that another process sends is to end the run
# as the program itself handles it, not as a sanitizer report.
ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:handle_segv=0")
LINE = re.compile(r"^(\w+)\((.*)\)\s+= (-?\w+)")


def prepare(root, in_place):
    work = os.path.join(root, "work")
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(os.path.join(work, "out"))
    with open(os.path.join(work, "dobbs.bat"), "wb") as f:
        f.write(HANDOFF)
    batch = os.path.join(work, "out", "ZIRI.BAT")
    with open(batch, "wb") as f:
        f.write(OLD_BATCH)
    if in_place:
        os.link(batch, os.path.join(work, "out", "LINK.BAT"))
    return work


def entries_and_batch(work):
    out_dir = os.path.join(work, "out")
    with open(os.path.join(out_dir, "ZIRI.BAT"), "rb") as f:
        return sorted(os.listdir(out_dir)), f.read()


def run(ziri, work, strace_args, trace="/dev/null"):
    cmd = ["strace", "-qq", "-o", trace] + strace_args + [ziri, "out", "IM",
                                                           "3"]
    p = subprocess.run(cmd, cwd=work, stdin=subprocess.DEVNULL, env=ENV,
                       capture_output=True, start_new_session=True,
                       timeout=60)
    return p.returncode, p.stderr.decode("latin-1")


def classify(trace_lines):
    """Returns (name, n, location, expected, what) for each call to inject,
    where expected maps an errno to "ok" (the run must succeed) or to the
    error number. n counts the calls of that name from the start of the
    process, as strace's when= does."""
    counts = {}
    calls = []
    started = False
    location = 202
    writes = 0
    done = False  # The batch is in place.
    handoff_fd = in_place_fd = None
    quiet = set()  # Descriptors whose close the program rightly ignores.
    for line in trace_lines:
        m = LINE.match(line)
        if not m:
            continue
        name, args, result = m.groups()
        counts[name] = counts.get(name, 0) + 1
        if not started:
            started = name == "rt_sigaction" and args.startswith("SIGINT")
            continue
        first = args.split(",")[0]
        if location == 202 and name == "read":
            location = 203
        elif location == 203 and name == "close" and first == handoff_fd:
            location = 204
        elif name == "write":
            writes += 1
            location = 600 + 10 * ((writes + 1) // 2) + 2 - writes % 2
        elif writes == 12:
            location = 603
        expected = {}
        if name == "openat":
            if "dobbs.bat" in args:
                handoff_fd = result
                expected["ENOENT"] = 53
            if "O_DIRECTORY" in args:
                quiet.add(result)
                # The lookups of the upper- and lower-cased spellings find
                # the entries without the listing.
                expected["EACCES"] = "ok"
            if "O_TMPFILE" in args:
                # The directory takes no new entry: written in place.
                expected["EACCES"] = "ok"
            if "ZIRI.BAT" in args:
                in_place_fd = result
        elif name == "fcntl" and "F_DUPFD" in args:
            quiet.add(result)
        elif name == "close":
            expected["EINTR"] = "ok"  # Counts as closed.
            if first in quiet:
                quiet.discard(first)
                expected["EIO"] = "ok"
        elif name == "newfstatat" and "/proc/self" in args:
            expected = {e: "ok" for e in INJECT[name]}  # Root names anyway.
        elif name == "read":
            expected["EINTR"] = "ok"
        elif name == "linkat":
            expected["EEXIST"] = "ok"  # The next hidden name.
            expected["ENOENT"] = "ok"  # No /proc: the privileged way.
        elif name == "fchmod":
            expected["EPERM"] = expected["ENOSYS"] = "ok"  # Keeps no modes.
        if done:
            expected = {e: "ok" for e in INJECT.get(name, [])}
        if name in INJECT:
            what = re.sub(r"\s+", " ", line.strip())
            calls.append((name, counts[name], location, expected, what))
        if location == 204:
            location = 602
        if name == "rename" or (name == "close" and first == in_place_fd):
            done = True
    return calls


def matrix(ziri, root, label, in_place, extra):
    failures = []
    work = prepare(root, in_place)
    trace = os.path.join(root, "trace")
    status, err = run(ziri, work, extra, trace)
    entries, batch = entries_and_batch(work)
    if status != 0 or err or batch != NEW_BATCH:
        return [f"{label}: the normal run failed: {status} {err!r}"], 0
    with open(trace, encoding="latin-1") as f:
        calls = classify(f.read().splitlines())
    injected = 0
    for name, n, location, expected, what in calls:
        if extra and name == "openat":
            # strace keeps one injection per call name, and the one that
            # refuses the unnamed file is taken; the unit tests fail the
            # named file's open in-process.
            continue
        for errno_name in INJECT[name]:
            work = prepare(root, in_place)
            status, err = run(ziri, work, extra + [
                "-e", f"inject={name}:error={errno_name}:when={n}"])
            injected += 1
            row = f"{label}: {name} #{n} {errno_name} ({what})"
            entries, batch = entries_and_batch(work)
            want_entries = ["LINK.BAT", "ZIRI.BAT"] if in_place else [
                "ZIRI.BAT"]
            if entries != want_entries:
                failures.append(f"{row}: left {entries}")
            outcome = expected.get(errno_name, NUMBER.get(errno_name))
            if outcome == "ok":
                if status != 0 or err or batch != NEW_BATCH:
                    failures.append(f"{row}: expected success, got status "
                                    f"{status} {err!r}")
                continue
            report = f"\nError {outcome} at pgm-ctr: {location}\n"
            if status != outcome or err != report:
                failures.append(f"{row}: expected {report!r} status "
                                f"{outcome}, got {err!r} status {status}")
            allowed = [OLD_BATCH, b""] if in_place else [OLD_BATCH]
            if batch not in allowed:
                failures.append(f"{row}: the batch is {batch[:40]!r}...")
    return failures, injected


def signal_runs(ziri, root):
    """Signals while the batch is written (the third write is held up).
    SIGINT and SIGPIPE change nothing; every other signal ends the run by
    that signal. The batch is then old (replaced: the new one never got in
    place) or whole (in place: signals wait until it is closed), never half,
    and no temporary file is left, SIGKILL included where the new file has
    no name. Signals 32 and 33, which the C library keeps for itself and
    lets no handler take, wait while a named file exists, so the batch is
    whole there too. A SIGSEGV sent by another process ends the run like any
    other signal."""
    failures = []
    library = [32, 33]
    ending = [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
              signal.SIGUSR2, signal.SIGALRM, signal.SIGKILL, signal.SIGSEGV,
              signal.SIGSTKFLT, signal.SIGRTMIN + 2] + library
    ways = [("replace", False, []), ("named", False, None),
            ("in place", True, [])]
    runs = 0
    for way, in_place, extra in ways:
        for sig in [signal.SIGINT, signal.SIGPIPE] + ending:
            if way != "replace" and sig == signal.SIGKILL:
                # SIGKILL leaves a named file behind and cuts an in-place
                # write short: nothing can catch it.
                continue
            work = prepare(root, in_place)
            args = list(extra) if extra is not None else named_args(ziri,
                                                                    root)
            cmd = ["strace", "-qq", "-o", os.devnull] + args + [
                "-e", "inject=write:delay_enter=1500000:when=3", ziri, "out",
                "IM", "3"]
            p = subprocess.Popen(cmd, cwd=work, stdin=subprocess.DEVNULL,
                                 env=ENV, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE,
                                 start_new_session=True, preexec_fn=no_core)
            child = traced_child(p)
            row = f"{way}: {signal_name(sig)} during a write"
            runs += 1
            if child is None:
                failures.append(f"{row}: no traced child found")
                p.kill()
                p.wait()
                continue
            try:
                os.kill(child, sig)
            except ProcessLookupError:
                failures.append(f"{row}: the run ended before the signal")
            _, err = p.communicate(timeout=20)
            # strace ends by the signal that ended its child, as a shell
            # shows it: 128 + N.
            status = p.returncode if p.returncode >= 0 else 128 - p.returncode
            entries, batch = entries_and_batch(work)
            want_entries = ["LINK.BAT", "ZIRI.BAT"] if in_place else [
                "ZIRI.BAT"]
            if entries != want_entries:
                failures.append(f"{row}: left {entries}")
            if sig in (signal.SIGINT, signal.SIGPIPE):
                if status != 0 or err or batch != NEW_BATCH:
                    failures.append(f"{row}: status {status} {err!r}")
                continue
            if status != 128 + sig:
                failures.append(f"{row}: status {status}, expected "
                                f"{128 + sig}")
            held_off = in_place or (way == "named" and sig in library)
            want = NEW_BATCH if held_off else OLD_BATCH
            if batch != want:
                failures.append(f"{row}: batch {batch[:40]!r}...")
    return failures, runs


def signal_name(sig):
    if sig >= signal.SIGRTMIN:
        return f"SIGRTMIN+{sig - signal.SIGRTMIN}"
    try:
        return signal.Signals(sig).name
    except ValueError:
        return f"signal {sig}"


def no_core():
    """A run ended by SIGSEGV or SIGQUIT leaves no core file."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


_named_args = {}


def named_args(ziri, root):
    """strace arguments that refuse the unnamed file (EOPNOTSUPP), so that
    the run falls back to a named hidden file."""
    if "args" not in _named_args:
        work = prepare(root, False)
        trace = os.path.join(root, "trace-named")
        run(ziri, work, [], trace)
        n = 0
        with open(trace, encoding="latin-1") as f:
            for line in f:
                if line.startswith("openat("):
                    n += 1
                    if "O_TMPFILE" in line:
                        break
        _named_args["args"] = ["-e", f"inject=openat:error=EOPNOTSUPP:when={n}"]
    return _named_args["args"]


def traced_child(p):
    """The pid of strace's traced child, once it is held up in a write to
    the batch (a write to descriptor 3 that lasts)."""
    deadline = time.monotonic() + 10
    held = 0
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{p.pid}/task/{p.pid}/children") as f:
                child = int(f.read().split()[0])
            with open(f"/proc/{child}/syscall") as f:
                in_write = f.read().startswith("1 0x3 ")
        except (OSError, IndexError, ValueError):
            in_write = False
        held = held + 1 if in_write else 0
        if held == 5:
            return child
        time.sleep(0.02)
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if shutil.which("strace") is None:
        print("strace is not installed: skipped")
        return SKIP
    ziri = os.path.abspath(sys.argv[1])
    failures = []
    injected = 0
    with tempfile.TemporaryDirectory(prefix="ziri-faults-") as root:
        for label, in_place, extra in (
                ("replace", False, []),
                ("named", False, named_args(ziri, root)),
                ("in place", True, [])):
            found, count = matrix(ziri, root, label, in_place, extra)
            failures += found
            injected += count
        found, runs = signal_runs(ziri, root)
        failures += found
    for failure in failures:
        print("FAIL", failure)
    print(f"{injected} injections and {runs} signal runs, "
          f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
