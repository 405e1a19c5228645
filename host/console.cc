// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "host/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "host/fs.h"

namespace host {

int WriteStandardError(std::string_view bytes) {
  return WriteAll(STDERR_FILENO, bytes);
}

int WriteStandardOutput(std::string_view bytes) {
  return WriteAll(STDOUT_FILENO, bytes);
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void Pause(std::chrono::microseconds duration) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(duration);
  timespec left{
      static_cast<time_t>(seconds.count()),
      static_cast<long>(std::chrono::nanoseconds(duration - seconds).count())};
  // nanosleep reports the time left when a signal cuts it short; the pause
  // keeps its length so that a Ctrl+C during it only sets the break request.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void DiscardPendingTerminalInput() {
  // Only calls that a signal handler may make.
  termios settings;
  if (tcgetattr(STDIN_FILENO, &settings) != 0) return;  // No terminal.
  // A background job of its controlling terminal leaves it alone: tcflush
  // would stop the process with SIGTTOU.
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  if (foreground >= 0 && foreground != getpgrp()) return;
  tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace host
