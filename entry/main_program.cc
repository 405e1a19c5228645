// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "entry/main_program.h"

#include <cstdint>

#include "frame/fields.h"
#include "frame/run_end.h"
#include "frame/run_notes.h"
#include "frame/text_file.h"
#include "handoff/mailer.h"
#include "output/launch_batch.h"

namespace ziri {

CommandLine TakeCommandLine(int argc, const char* const* argv) {
  Text command_text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) AppendText(command_text, " ", Location::kCommandText);
    AppendText(command_text, argv[i], Location::kCommandText);
  }

  constexpr std::int16_t kCommandFieldLimit = 4;
  FieldArray fields =
      MakeFieldArray(kCommandFieldLimit, Location::kCommandFieldArray);
  std::int16_t count = 0;
  SplitFields(command_text, fields, kCommandFieldLimit, count, " ",
              Location::kSplitCommandText);
  // Each argument is its field as it is when the fields are as many and,
  // with one blank between each two, as long as the command text: a blank
  // inside an argument, an empty one or a field dropped makes it shorter.
  const std::size_t joined = fields[1].size() + fields[2].size() +
                             fields[3].size() + fields[4].size() +
                             static_cast<std::size_t>(count);
  NoteArgumentsKept(count == argc - 1 && joined == command_text.size() + 1);
  return {
      .output_directory = std::move(fields[1]),
      .mailer_keyword = UpperCaseText(fields[2], Location::kUpperCaseKeyword),
      .rate_mode = std::move(fields[3]),
      .suffix = std::move(fields[4]),
  };
}

void RunMainProgram(int argc, const char* const* argv) {
  ActOnBreakRequest();
  NoteArguments(argc, argv);
  const CommandLine command_line = TakeCommandLine(argc, argv);
  if (const MailerProfile* profile =
          FindMailerProfile(command_line.mailer_keyword)) {
    // The batch is looked up after the hand-off file, often in the same
    // current directory: one listing serves both.
    ExpectWalkOf(command_line.output_directory, Location::kBatchOpen);
    const Text launch_line =
        HandleMailer(*profile, command_line.rate_mode, command_line.suffix);
    WriteLaunchBatch(command_line.output_directory, command_line.suffix,
                     launch_line);
    WriteRunWarnings();
    EndRun();
  }
  Beep();
  ActOnBreakRequest();
  WriteConsoleLine("No valid mailer specified");
  WriteKeywordNotes(MailerKeywordList(), IsMailerKeyword);
  WriteConsoleLine("Try 'ziri --help'.");
  EndRunWithStatus(kExitNoValidMailer);
}

}  // namespace ziri
