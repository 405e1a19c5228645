// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/run_end.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "frame/failure_detail.h"
#include "frame/run_notes.h"
#include "frame/system_errors.h"
#include "host/console.h"
#include "host/process.h"
#include "host/signals.h"

namespace ziri {
namespace {

// Eight ticks of the 18.2 Hz PC clock: about 0.44 s.
constexpr auto kBeepPause = std::chrono::microseconds(8 * 1000000L * 10 / 182);

// Copies `text` to `out`, returning the new end.
char* Append(char* out, std::string_view text) {
  for (char c : text) *out++ = c;
  return out;
}

}  // namespace

// On Linux the version and memory checks have nothing to test (see
// run_end.h): what is left is the signal handlers.
void CheckStartup() { host::InstallRunHandlers(); }

void EndRun() { EndRunWithStatus(kExitNormal); }

void EndRunWithStatus(int status) {
  ForgetRunNotes();
  host::EndProcess(status);
}

void StopWithError(ErrorNumber error, Location location, StopDetail detail) {
  // "\nError 255 at pgm-ctr: 4294967295\n" fits.
  char report[64];
  char* const limit = report + sizeof report;
  char* end = Append(report, "\nError ");
  end = std::to_chars(end, limit, static_cast<unsigned>(error)).ptr;
  if (location != Location{0}) {
    end = Append(end, " at pgm-ctr: ");
    end = std::to_chars(end, limit, static_cast<std::uint32_t>(location)).ptr;
  }
  *end++ = '\n';
  // What is open is put right first (an unfinished batch discarded or cut,
  // signals let through again): the console may stall, and the run must be
  // safe to kill while it waits.
  host::RunProcessEndCleanup();
  // The report is the last thing the run says, with the line that says in
  // words what failed; if the console cannot take them there is nowhere
  // else to say so, and the exit status still tells.
  host::WriteStandardErrorDiscardingStatus(
      std::string_view(report, static_cast<std::size_t>(end - report)));
  char cause[kMaxCauseLine];
  host::WriteStandardErrorDiscardingStatus(std::string_view(
      cause,
      FormatCauseLine(error, location, detail.name, detail.cause, cause)));
  // Where an argument changed the fields, the step may have worked on the
  // wrong name or field: the line after says which.
  WriteArgumentNotes();
  EndRunWithStatus(static_cast<int>(error));
}

void StopWithFailure(Failure failure, Location location,
                     std::string_view name) {
  StopDetail detail;
  detail.name = name;
  detail.cause = failure.Cause();
  StopWithError(ErrorNumberFor(failure), location, detail);
}

void StopForLackOfMemory(Location location, std::string_view name) {
  StopDetail detail;
  detail.name = name;
  StopWithError(ErrorNumber::kOutOfMemory, location, detail);
}

void StopForTooLongText(Location location, std::string_view name) {
  StopDetail detail;
  detail.name = name;
  StopWithError(ErrorNumber::kStringTooLong, location, detail);
}

void ActOnBreakRequest() {
  if (!host::TakeBreakRequest()) return;
  host::DiscardPendingTerminalInput();
  EndRunWithStatus(kExitBreak);
}

void Beep() {
  if (!host::StandardErrorIsTerminal()) return;
  host::WriteStandardErrorDiscardingStatus("\a");
  host::Pause(kBeepPause);
}

void WriteConsoleLine(const char* text) {
  std::string_view line(text);
  host::WriteStandardErrorDiscardingStatus(line);
  host::WriteStandardErrorDiscardingStatus("\n");
}

}  // namespace ziri
