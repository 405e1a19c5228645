// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The main program: the command line, the four command-line fields and the
// pipeline of one run: dispatch, the mailer handler, the launch batch.
#ifndef ZIRI_ENTRY_MAIN_PROGRAM_H_
#define ZIRI_ENTRY_MAIN_PROGRAM_H_

#include "frame/text.h"

namespace ziri {

// The command-line fields, in the order in which they are typed. A field
// that the command text does not reach is empty.
struct CommandLine {
  Text output_directory;
  Text mailer_keyword;  // Upper-cased.
  Text rate_mode;
  Text suffix;
};

// Joins the arguments after the program name by single blanks into the
// command text and splits it into the four fields; a fifth and later field
// are dropped. Stops the run with error 15 when the command text would
// exceed the text limit.
CommandLine TakeCommandLine(int argc, const char* const* argv);

// Runs the job: the handler that the upper-cased keyword names reads the
// hand-off file and returns the launch line, the launch batch is written,
// and the run ends normally. Any other keyword gets the beep, "No valid
// mailer specified" and a pointer to --help. Never returns.
[[noreturn]] void RunMainProgram(int argc, const char* const* argv);

}  // namespace ziri

#endif  // ZIRI_ENTRY_MAIN_PROGRAM_H_
