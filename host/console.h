// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The console: standard error stands in for the text screen, standard output
// is the console device's output stream.
#ifndef ZIRI_HOST_CONSOLE_H_
#define ZIRI_HOST_CONSOLE_H_

#include <chrono>
#include <string_view>

namespace host {

// Writes all of `bytes` to standard error. Returns 0 or the errno of the
// failing write.
[[nodiscard]] int WriteStandardError(std::string_view bytes);

// The same for the run's messages and reports: where standard error cannot
// take them there is nowhere else to say so, and the exit status still
// tells.
inline void WriteStandardErrorDiscardingStatus(std::string_view bytes) {
  static_cast<void>(WriteStandardError(bytes));
}

// Writes all of `bytes` to standard output. Returns 0 or the errno of the
// failing write (ENOSPC when a write takes nothing).
[[nodiscard]] int WriteStandardOutput(std::string_view bytes);

// True when standard error is a terminal.
bool StandardErrorIsTerminal();

// Sleeps for `duration`, going on after a signal until the time is up.
void Pause(std::chrono::microseconds duration);

// Discards keystrokes waiting on standard input when it is a terminal.
void DiscardPendingTerminalInput();

}  // namespace host

#endif  // ZIRI_HOST_CONSOLE_H_
