// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The process at its start and its signals during a run: the standard
// descriptors made sure of (PrepareProcess), Ctrl+C as a break request,
// broken pipes as failed writes, every signal blocked around steps that
// must not be cut short, and a named temporary file removed when a signal
// ends the run (its handler then ends the process itself).
#ifndef ZIRI_HOST_SIGNALS_H_
#define ZIRI_HOST_SIGNALS_H_

#include <cstdint>
#include <string>

namespace host {

// Makes sure descriptors 0, 1 and 2 are open, so that no file of the run
// takes their numbers: a closed one gets /dev/null (write-only for 0,
// read-only for 1 and 2, so that a write to it still fails), or "/" where
// /dev/null cannot be opened. Then ignores SIGPIPE, so that a write into a
// closed pipe is a failed write. Call first.
void PrepareProcess();

// Installs the run's handlers: SIGINT only sets the break request and
// interrupts a blocked read; SIGXFSZ is ignored so that a file-size limit
// shows up as a failing write.
void InstallRunHandlers();

// Returns whether a break request is pending and clears it.
bool TakeBreakRequest();

// From now on until EndBreakEndsRun, SIGINT ends the process at once with
// `status`, after discarding waiting terminal input (foreground only): for
// a stretch in which nothing is written yet and a call may wait for ever.
// A request that came before is left for the caller to act on.
void BeginBreakEndsRun(int status);
void EndBreakEndsRun();

// Sets the break request as the SIGINT handler does (for tests).
void RequestBreakForTesting();

// Blocks every signal that can be blocked for its lifetime, or until
// Release: also the two that the C library keeps for its threads, which a
// single-threaded run never needs.
class SignalBlock {
 public:
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;
  // Restores the mask that was there before; later calls do nothing.
  void Release();

 private:
  std::uint64_t saved_ = 0;  // The kernel's mask before.
  bool held_ = true;
};

// Records the entry `name` of the directory `dirfd` as a named temporary
// file and makes sure a signal that ends the process removes it first: a signal
// whose default action ends the process removes the file and ends the process
// by that signal (one that was ignored when the run started stays ignored); a
// crash signal removes it and goes on to the handler that was there before.
// Call with signals blocked (SignalBlock), from creating the file until this
// returns. Returns false when the name does not fit the record.
bool ArmTemporaryFile(int dirfd, const std::string& name);
void DisarmTemporaryFile();

}  // namespace host

#endif  // ZIRI_HOST_SIGNALS_H_
