// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "tests/support/run_capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/process.h"

namespace ziri::testing {
namespace {

// Turns the end of a run into a RunEnded exception: CaptureRun installs ThrowRunEnded as the
// process-end hook, runs the body and takes the status from the exception it catches.
struct RunEnded {
  int status;
};

[[noreturn]] void ThrowRunEnded(int status) { throw RunEnded{status}; }

}  // namespace

RunOutcome CaptureRun(const std::function<void()>& body) {
  RunOutcome outcome;
  host::SetProcessEndHookForTesting(ThrowRunEnded);
  // The capture's file is opened again by its name to be read: under a
  // test's umask of 0277 or 0777 it would be unreadable to anyone but root.
  const mode_t umask_in_use = umask(077);
  ::testing::internal::CaptureStderr();
  umask(umask_in_use);
  try {
    body();
  } catch (const RunEnded& ended) {
    outcome.status = ended.status;
  }
  outcome.console = ::testing::internal::GetCapturedStderr();
  host::SetProcessEndHookForTesting(nullptr);
  return outcome;
}

std::string Report(int error, unsigned long location, std::string_view what) {
  return "\nError " + std::to_string(error) +
         " at pgm-ctr: " + std::to_string(location) +
         "\nziri: " + std::string(what) + "\n";
}

}  // namespace ziri::testing
