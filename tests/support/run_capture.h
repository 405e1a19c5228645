// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Running a piece of the program that ends the run, inside a test: the end
// becomes an exception that carries the exit status, and the console
// (standard error) is captured.
#ifndef ZIRI_TESTS_SUPPORT_RUN_CAPTURE_H_
#define ZIRI_TESTS_SUPPORT_RUN_CAPTURE_H_

#include <functional>
#include <string>
#include <string_view>

namespace ziri::testing {

inline constexpr int kDidNotEnd = -1;

struct RunOutcome {
  int status = kDidNotEnd;  // The exit status, or kDidNotEnd.
  std::string console;      // What went to standard error.
};

// Runs `body`; when it ends the run, returns the status it ended with.
RunOutcome CaptureRun(const std::function<void()>& body);

// What an error stop shows: the report "\nError ERROR at pgm-ctr:
// LOCATION\n", then "ziri: " and `what` (the step, the name in
// parentheses where there is one, a colon and the cause) on a line.
std::string Report(int error, unsigned long location, std::string_view what);

}  // namespace ziri::testing

#endif  // ZIRI_TESTS_SUPPORT_RUN_CAPTURE_H_
