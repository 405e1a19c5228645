// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "host/signals.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/console.h"

namespace host {
namespace {

volatile sig_atomic_t g_break_requested = 0;
volatile sig_atomic_t g_temporary_armed = 0;
volatile sig_atomic_t g_break_ends_run = 0;
volatile sig_atomic_t g_break_status = 0;
int g_temporary_directory = -1;
char g_temporary_name[NAME_MAX + 1];
bool g_removal_handlers_installed = false;

// Signals whose default action ends the process, besides SIGINT (the break
// request), SIGPIPE and SIGXFSZ (ignored), the real-time signals (added at
// run time) and the crash signals below.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
    SIGPROF, SIGXCPU, SIGSYS,  SIGTRAP, SIGPOLL, SIGPWR,  SIGSTKFLT,
};
// Signals that a fault raises, and abort().
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct sigaction g_previous[NSIG];

// Signal-safe: the terminal calls are ioctls, and _exit ends at once.
void OnInterrupt(int) {
  if (g_break_ends_run) {
    DiscardPendingTerminalInput();
    _exit(g_break_status);
  }
  g_break_requested = 1;
}

// Signal-safe.
void RemoveArmedTemporary() {
  if (g_temporary_armed) unlinkat(g_temporary_directory, g_temporary_name, 0);
  g_temporary_armed = 0;
}

// Signal-safe: the signal stays blocked while this runs, so the raise takes
// effect with the default action as soon as the handler returns.
void OnEndingSignal(int sig) {
  RemoveArmedTemporary();
  signal(sig, SIG_DFL);
  raise(sig);
}

// Signal-safe. For a fault, returning repeats the faulting instruction,
// which then meets the handler that was there before (or the default), so
// a sanitizer still reports the real access. The same signal sent by a
// process (kill) or by abort() faults nothing: it is raised again instead.
void OnCrashSignal(int sig, siginfo_t* info, void*) {
  int saved_errno = errno;
  RemoveArmedTemporary();
  sigaction(sig, &g_previous[sig], nullptr);
  if (sig == SIGABRT || info == nullptr || info->si_code <= 0) raise(sig);
  errno = saved_errno;
}

void Install(int sig, void (*handler)(int), int flags,
             struct sigaction* previous = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, previous);
}

// The kernel's signal mask: every bit, also the two signals that the C
// library keeps for itself and leaves out of its own sets.
constexpr std::uint64_t kEverySignal = ~std::uint64_t{0};

// The two signals that the C library keeps for its threads: it lets no
// handler be installed for them, so while a named file exists they are held
// off instead (the block around arming the file leaves them blocked). A
// single-threaded run never needs them.
constexpr std::uint64_t kLibrarySignals =
    (std::uint64_t{1} << (32 - 1)) | (std::uint64_t{1} << (33 - 1));

// sigprocmask on the whole kernel mask. Signal-safe.
void SetKernelMask(int how, const std::uint64_t* set, std::uint64_t* old) {
  syscall(SYS_rt_sigprocmask, how, set, old, sizeof(std::uint64_t));
}

// Installs `handler` for `sig` unless the signal was ignored when the run
// started (nohup): then it stays ignored.
void InstallUnlessIgnored(int sig, void (*handler)(int)) {
  struct sigaction previous {};
  Install(sig, handler, SA_RESTART, &previous);
  if (previous.sa_handler == SIG_IGN) sigaction(sig, &previous, nullptr);
}

void InstallRemovalHandlers() {
  if (g_removal_handlers_installed) return;
  g_removal_handlers_installed = true;
  for (int sig : kEndingSignals) InstallUnlessIgnored(sig, OnEndingSignal);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    InstallUnlessIgnored(sig, OnEndingSignal);
  }
  for (int sig : kCrashSignals) {
    struct sigaction action {};
    action.sa_sigaction = OnCrashSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(sig, &action, &g_previous[sig]);
  }
}

}  // namespace

void PrepareProcess() {
  // One call tells which of the three are closed; should it fail, one call
  // each.
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const bool polled = poll(standard, 3, 0) >= 0;
  for (int fd = 0; fd < 3; ++fd) {
    const bool closed = polled ? (standard[fd].revents & POLLNVAL) != 0
                               : fcntl(fd, F_GETFD) < 0 && errno == EBADF;
    if (!closed) continue;
    // The lowest free number is this one, as the lower ones are open.
    int opened = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY));
    if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

void InstallRunHandlers() {
  // No SA_RESTART: a read that waits (a FIFO) is to return EINTR, so that
  // the break request can end it. Every other call retries on EINTR. A
  // SIGINT that was ignored at the start (a background job) stays ignored.
  struct sigaction previous {};
  Install(SIGINT, OnInterrupt, 0, &previous);
  if (previous.sa_handler == SIG_IGN) sigaction(SIGINT, &previous, nullptr);
  Install(SIGXFSZ, SIG_IGN, 0);
}

bool TakeBreakRequest() {
  bool requested = g_break_requested != 0;
  g_break_requested = 0;
  return requested;
}

void RequestBreakForTesting() { g_break_requested = 1; }

void BeginBreakEndsRun(int status) {
  g_break_status = status;
  g_break_ends_run = 1;
}

void EndBreakEndsRun() { g_break_ends_run = 0; }

SignalBlock::SignalBlock() { SetKernelMask(SIG_BLOCK, &kEverySignal, &saved_); }

SignalBlock::~SignalBlock() { Release(); }

void SignalBlock::Release() {
  if (!held_) return;
  held_ = false;
  // A named file armed meanwhile keeps the library's signals held off.
  std::uint64_t mask = saved_ | (g_temporary_armed ? kLibrarySignals : 0);
  SetKernelMask(SIG_SETMASK, &mask, nullptr);
}

bool ArmTemporaryFile(int dirfd, const std::string& name) {
  if (name.size() >= sizeof g_temporary_name) return false;
  std::memcpy(g_temporary_name, name.c_str(), name.size() + 1);
  g_temporary_directory = dirfd;
  g_temporary_armed = 1;
  InstallRemovalHandlers();
  return true;
}

void DisarmTemporaryFile() {
  if (!g_temporary_armed) return;
  g_temporary_armed = 0;
  SetKernelMask(SIG_UNBLOCK, &kLibrarySignals, nullptr);
}

}  // namespace host
