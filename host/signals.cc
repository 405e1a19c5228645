#include "host/signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace host {
namespace {

volatile sig_atomic_t g_break_requested = 0;
volatile sig_atomic_t g_temporary_armed = 0;
char g_temporary_path[PATH_MAX];

// Signal-safe.
void OnInterrupt(int) { g_break_requested = 1; }

// Signal-safe: unlink, signal and raise only.
void OnTerminate(int sig) {
  if (g_temporary_armed) unlink(g_temporary_path);
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Restart interrupted reads and writes: a Ctrl+C must not fail a file step.
  action.sa_flags = SA_RESTART;
  sigaction(sig, &action, nullptr);
}

}  // namespace

void InstallRunHandlers() {
  Install(SIGINT, OnInterrupt);
  Install(SIGTERM, OnTerminate);
  Install(SIGHUP, OnTerminate);
  Install(SIGXFSZ, SIG_IGN);
}

bool TakeBreakRequest() {
  bool requested = g_break_requested != 0;
  g_break_requested = 0;
  return requested;
}

void RequestBreakForTesting() { g_break_requested = 1; }

TerminationSignalBlock::TerminationSignalBlock() {
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  sigprocmask(SIG_BLOCK, &block, &saved_);
}

TerminationSignalBlock::~TerminationSignalBlock() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

bool ArmTemporaryFile(const std::string& path) {
  if (path.size() >= sizeof g_temporary_path) return false;
  std::memcpy(g_temporary_path, path.c_str(), path.size() + 1);
  g_temporary_armed = 1;
  return true;
}

void DisarmTemporaryFile() { g_temporary_armed = 0; }

}  // namespace host
