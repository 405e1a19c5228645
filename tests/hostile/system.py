# SPDX-FileCopyrightText: 2026 the ziri developers
# SPDX-License-Identifier: MIT
"""What the rows do to the machine beyond plain files: act as another user,
swap two names at once, mount inside a mount namespace of their own, and
read what strace wrote."""
import ctypes
import os
import platform
import re
import shlex
import subprocess
import sys
import tempfile
import time

# LeakSanitizer cannot run under ptrace; the sanitizer build still checks
# everything else. A SIGSEGV, SIGBUS or SIGFPE that another process sends is
# the program's to handle, not the sanitizer's to report.
ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:handle_segv=0:"
           "handle_sigbus=0:handle_sigfpe=0")


def setpriv_as(uid, groups=()):
    """setpriv's command to run as user and group `uid` with only the
    supplementary groups `groups`: a numeric id, no account needed."""
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}"] + (
        [f"--groups={','.join(map(str, groups))}"] if groups
        else ["--clear-groups"])


def start_as_user(uid, action):
    """Starts `action()` in a child process that runs as user and group
    `uid` without other groups; returns its pid."""
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            os.setgroups([])
            os.setresgid(uid, uid, uid)
            os.setresuid(uid, uid, uid)
            action()
            code = 0
        except BaseException as e:
            print(f"as user {uid}: {e!r}", file=sys.stderr)
        finally:
            os._exit(code)
    return pid


def as_user(uid, action):
    """Calls `action()` as user `uid` (see start_as_user); raises if it
    fails."""
    _, status = os.waitpid(start_as_user(uid, action), 0)
    if status != 0:
        raise RuntimeError(f"an action as user {uid} failed")


def made_by(by, action):
    """Calls `action()` as root (`by` None) or as user `by`."""
    if by is None:
        action()
    else:
        as_user(by, action)


AT_FDCWD = -100
RENAME_EXCHANGE = 2
# renameat2's number, for a C library without the function.
RENAMEAT2 = {"x86_64": 316, "aarch64": 276, "riscv64": 276}


def exchanger():
    """A function that swaps two names at once (renameat2 with
    RENAME_EXCHANGE), or None where there is no way to call it."""
    libc = ctypes.CDLL(None, use_errno=True)
    if hasattr(libc, "renameat2"):
        def call(a, b):
            return libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE)
    elif platform.machine() in RENAMEAT2:
        number = RENAMEAT2[platform.machine()]

        def call(a, b):
            return libc.syscall(number, AT_FDCWD, a, AT_FDCWD, b,
                                RENAME_EXCHANGE)
    else:
        return None

    def exchange(a, b):
        if call(os.fsencode(a), os.fsencode(b)) != 0:
            err = ctypes.get_errno()
            raise OSError(err, os.strerror(err))
    return exchange


# The harness marks itself, once it runs in a mount namespace of its own.
OWN_NAMESPACE = "ZIRI_HOSTILE_OWN_MOUNT_NAMESPACE"
PRIVATE_MOUNT_NAMESPACE = ["unshare", "--mount", "--propagation", "private"]


def in_own_mount_namespace():
    return os.environ.get(OWN_NAMESPACE) == "1"


def mount_untyped_fs(image, mount_point):
    """Makes an 8 MiB ext4 image `image` whose listings give no entry types
    and mounts it at `mount_point` (made here), its root directory 0755 and
    empty. Only in the harness's own mount namespace: nothing is ever
    mounted where another test could see it."""
    if not in_own_mount_namespace():
        raise RuntimeError("a mount outside the harness's own mount namespace")
    with open(image, "wb") as f:
        f.truncate(8 << 20)
    subprocess.run(["mkfs.ext4", "-q", "-F", "-O", "^filetype,^has_journal",
                    image], check=True, capture_output=True, timeout=30)
    os.mkdir(mount_point)
    subprocess.run(["mount", "-o", "loop", image, mount_point], check=True,
                   capture_output=True, timeout=30)
    try:
        os.rmdir(os.path.join(mount_point, "lost+found"))
        os.chmod(mount_point, 0o755)
    except OSError:
        subprocess.run(["umount", mount_point])
        raise


def in_mount_namespace(*mounts):
    """A command prefix: the rest runs in a mount namespace of its own,
    private, once the shell commands `mounts` have run there (paths relative
    to the row's directory), so that nothing is mounted outside it."""
    script = "; ".join(("set -e",) + mounts + ('exec "$@"',))
    return PRIVATE_MOUNT_NAMESPACE + ["sh", "-c", script, "sh"]


def overlay_mount(base, index=False):
    """The shell command that mounts the overlay of `base`/lower and
    `base`/upper on `base`/merged (no index, as a container's root; with
    `index`, a copy made up keeps the other names of its lower file)."""
    q = shlex.quote
    return (f"mount -t overlay overlay -o lowerdir={q(base)}/lower,"
            f"upperdir={q(base)}/upper,workdir={q(base)}/work"
            f"{',index=on' if index else ''} {q(base)}/merged")


# A line of `strace -f -o`: the call, its arguments and its result.
TRACE_LINE = re.compile(r"^(?:\d+\s+)?(\w+)\((.*)\)\s+= (-?\d+)")
TRACE_CALL = re.compile(r"^(?:\d+\s+)?(\w+)\(")


def handlers_installed(name, args):
    return name == "rt_sigaction" and args.startswith("SIGINT")


def calls_in_trace(trace, call, text):
    """How many `call`s the trace shows before the handlers are installed
    (`text` None), or from then on up to and with the first whose arguments
    hold `text`."""
    count = 0
    started = False
    with open(trace, encoding="latin-1") as f:
        for line in f:
            m = TRACE_LINE.match(line)
            if not m:
                continue
            name, args = m.groups()[:2]
            if not started and handlers_installed(name, args):
                if text is None:
                    return count
                started = True
            elif started and name == call:
                count += 1
                if text in args:
                    return count
            elif text is None:
                count += name == call
    what = f"no {call} holding {text}" if text else "no handlers installed"
    raise RuntimeError(f"{what} in the trace {trace}")


_calls_before_handlers = {}


def calls_before_handlers(ziri, call):
    """How many `call`s a run makes before it installs its handlers (the
    dynamic loader's, a sanitizer's): a run that stops at once on an unknown
    keyword shows them."""
    if (ziri, call) not in _calls_before_handlers:
        with tempfile.TemporaryDirectory(prefix="ziri-calls-") as scratch:
            trace = os.path.join(scratch, "trace")
            subprocess.run(["strace", "-qq", "-o", trace, "-e",
                            f"trace={call},rt_sigaction", ziri, ".", "NOPE"],
                           cwd=scratch, stdin=subprocess.DEVNULL,
                           capture_output=True, env=ENV, timeout=10)
            _calls_before_handlers[ziri, call] = calls_in_trace(
                trace, call, None)
    return _calls_before_handlers[ziri, call]


def traced_pid(p):
    """The pid of the process that strace (process `p`) started."""
    with open(f"/proc/{p.pid}/task/{p.pid}/children") as f:
        return int(f.read().split()[0])


def without_path_notes(err):
    """Standard error without strace's notes on where a -P path leads."""
    return re.sub(rb"^strace: Requested path .*\n", b"", err, flags=re.M)


def wait_for_hold(p, trace, call, seen, skip=0):
    """Waits until the traced run `p` is held at the entry of a call whose
    name begins with `call`, in a line of its trace after the first `seen`,
    past the first `skip` such calls. Returns the number of lines up to that
    one, or None when the run ended or got past it first."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        ended = p.poll() is not None
        try:
            with open(trace, encoding="latin-1") as f:
                lines = f.read().split("\n")
        except FileNotFoundError:
            lines = []
        skipped = 0
        for i in range(seen, len(lines)):
            m = TRACE_CALL.match(lines[i])
            if m and m.group(1).startswith(call):
                if skipped < skip:
                    skipped += 1
                    continue
                return None if TRACE_LINE.match(lines[i]) else i + 1
        if ended:
            return None
        time.sleep(0.002)
    return None
