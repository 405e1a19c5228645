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

void Pause(long microseconds) {
  timespec left{microseconds / 1000000, (microseconds % 1000000) * 1000};
  // nanosleep reports the time left when a signal cuts it short; the pause
  // keeps its length so that a Ctrl+C during it only sets the break request.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void DiscardPendingTerminalInput() {
  if (isatty(STDIN_FILENO) == 1) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace host
