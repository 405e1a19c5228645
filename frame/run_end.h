// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Start-up and every way a run ends: the normal end, the error stop with its
// report, the break end and the end after an unrecognised mailer keyword;
// the beep and the console line that come before that end. Only the units
// that may end the run include this header: below them a failure is a
// value (safefile/failure.h) that they hand to an error stop.
#ifndef ZIRI_FRAME_RUN_END_H_
#define ZIRI_FRAME_RUN_END_H_

#include <new>
#include <string_view>

#include "frame/error_numbers.h"
#include "frame/locations.h"
#include "safefile/failure.h"

namespace ziri {

// Exit statuses other than an error stop's, which is its error number.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitNoValidMailer = 2;
inline constexpr int kExitBreak = 130;

// The start-up step: installs the run's signal handlers (Ctrl+C sets the
// break request, a file-size limit fails a write) and returns. On Linux the
// version and memory checks have nothing to test: there is no DOS version
// to ask for, and memory is granted as it is used (lack of it is error 7 at
// the step that needs it).
void CheckStartup();

// The normal end: closes what is still open and ends with status 0.
[[noreturn]] void EndRun();

// Ends the process with `status`. The process end first runs the cleanup
// that the file layer registered, which closes what is still open (an
// unfinished output file is discarded).
[[noreturn]] void EndRunWithStatus(int status);

// What the line after an error report tells: the file or directory that
// the failing step worked on (none when empty) and the cause (the error
// number's meaning when empty).
struct StopDetail {
  std::string_view name;
  std::string_view cause;
};

// The error stop: closes what is open as the end of a run does, writes a
// newline and "Error N at pgm-ctr: L" and a newline to the console, then
// the line that says what failed (see failure_detail.h) and those about
// the arguments (see run_notes.h), and ends with the error number as
// status.
[[noreturn]] void StopWithError(ErrorNumber error, Location location,
                                StopDetail detail = {});

// The error stop for a failure of the layers below: its error number
// (ErrorNumberFor), its cause, about `name`.
[[noreturn]] void StopWithFailure(Failure failure, Location location,
                                  std::string_view name = {});

// The error stops for lack of memory (7) and for a text that would grow
// past 32,750 bytes (15).
[[noreturn]] void StopForLackOfMemory(Location location,
                                      std::string_view name = {});
[[noreturn]] void StopForTooLongText(Location location,
                                     std::string_view name = {});

// No name to show: the step alone tells what ran out of memory.
struct NoNameShown {
  std::string_view operator()() const { return {}; }
};

// Runs `body` and returns what it returns; when memory runs out inside it,
// stops the run with error 7 at `location`, about the name that
// `name_then()` gives at that moment (the body may have changed it).
// Nothing below the units that may end the run catches std::bad_alloc.
template <typename Body, typename NameThen = NoNameShown>
auto GuardMemory(Location location, Body&& body, NameThen name_then = {})
    -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    StopForLackOfMemory(location, name_then());
  }
}

// Ends the run with the break status, without a message, when Ctrl+C was
// pressed since the last test; clears the request and discards waiting
// terminal input first. Returns otherwise.
void ActOnBreakRequest();

// Sounds the beep: a BEL and a pause of eight clock ticks when the console
// is a terminal, nothing otherwise.
void Beep();

// Writes `text` and a newline to the console.
void WriteConsoleLine(const char* text);

}  // namespace ziri

#endif  // ZIRI_FRAME_RUN_END_H_
