// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "host/process.h"

#include <unistd.h>

#include <cstdlib>

#include "host/address_sanitizer.h"

namespace host {
namespace {
ProcessEndHook g_end_hook = nullptr;
void (*g_cleanup)() = nullptr;
}  // namespace

void RunProcessEndCleanup() {
  void (*cleanup)() = g_cleanup;
  g_cleanup = nullptr;
  if (cleanup != nullptr) cleanup();
}

void EndProcess(int status) {
  RunProcessEndCleanup();
  if (g_end_hook != nullptr) {
    g_end_hook(status);
    std::abort();  // A hook that returns breaks the contract.
  }
  // Nothing is buffered in user space (every write goes straight to its
  // descriptor), and the clean-up above has closed what was open (the
  // writers' destructors would find nothing left to do), so the run ends at
  // once;
  // a coverage or profiling build goes through exit() for the handlers that
  // write its counts. Under AddressSanitizer the leak check that an exit
  // handler would run is run here: a leak ends the run with its report and
  // the sanitizer's status instead.
#ifdef ZIRI_LIBRARY_RUNTIME
  std::exit(status);
#else
#if ZIRI_ADDRESS_SANITIZER
  __lsan_do_leak_check();
#endif
  _exit(status);
#endif
}

void SetProcessEndCleanup(void (*cleanup)()) { g_cleanup = cleanup; }

void SetProcessEndHookForTesting(ProcessEndHook hook) { g_end_hook = hook; }

}  // namespace host
