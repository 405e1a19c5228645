#include "frame/run_end.h"

#include <cstdint>
#include <string_view>

#include "frame/text_file.h"
#include "host/console.h"
#include "host/process.h"
#include "host/signals.h"

namespace ziri {
namespace {

// Eight ticks of the 18.2 Hz PC clock.
constexpr long kBeepPauseMicroseconds = 8 * 1000000L * 10 / 182;

// Writes `value` in decimal at the end of `out`, returning the new end.
char* AppendDecimal(char* out, std::uint32_t value) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

}  // namespace

void CheckStartup() { host::InstallRunHandlers(); }

void EndRun() { EndRunWithStatus(kExitNormal); }

void EndRunWithStatus(int status) {
  CloseAllTextFiles();
  host::EndProcess(status);
}

void StopWithError(ErrorNumber error, Location location) {
  // "\nError 255 at pgm-ctr: 4294967295\n" fits.
  char report[64];
  char* end = report;
  for (char c : std::string_view("\nError ")) *end++ = c;
  end = AppendDecimal(end, static_cast<std::uint32_t>(error));
  if (location != Location{0}) {
    for (char c : std::string_view(" at pgm-ctr: ")) *end++ = c;
    end = AppendDecimal(end, static_cast<std::uint32_t>(location));
  }
  *end++ = '\n';
  // The report is the last thing the run says; if the console cannot take
  // it there is nowhere else to say so, and the exit status still tells.
  host::WriteStandardError(
      std::string_view(report, static_cast<std::size_t>(end - report)));
  EndRunWithStatus(static_cast<int>(error));
}

void TestBreakRequest() {
  if (!host::TakeBreakRequest()) return;
  host::DiscardPendingTerminalInput();
  EndRunWithStatus(kExitBreak);
}

void Beep() {
  if (!host::StandardErrorIsTerminal()) return;
  host::WriteStandardError("\a");
  host::Pause(kBeepPauseMicroseconds);
}

void WriteConsoleLine(const char* text) {
  std::string_view line(text);
  host::WriteStandardError(line);
  host::WriteStandardError("\n");
}

}  // namespace ziri
