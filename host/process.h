// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Ending the process at the end of a run, after its one cleanup. (A signal
// that ends the run ends the process in its handler: see signals.h.)
#ifndef ZIRI_HOST_PROCESS_H_
#define ZIRI_HOST_PROCESS_H_

namespace host {

// Ends the process with `status`, after running the cleanup set by
// SetProcessEndCleanup. Never returns. Tests may install a hook that is
// called instead of the end; the hook must not return either (it throws).
[[noreturn]] void EndProcess(int status);

// Sets the one cleanup that every process end runs first: the layer that
// keeps files open puts its closing here, so that the code that ends a run
// need not know it. nullptr clears it.
void SetProcessEndCleanup(void (*cleanup)());

// Runs the cleanup now (once: the process end then has none to run).
void RunProcessEndCleanup();

using ProcessEndHook = void (*)(int status);

// Replaces the process end by `hook` (nullptr restores the real end).
void SetProcessEndHookForTesting(ProcessEndHook hook);

}  // namespace host

#endif  // ZIRI_HOST_PROCESS_H_
