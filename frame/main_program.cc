/*
 * Turns the arguments into one text, cuts that into at most four fields and hands them to the
 * handler whose profile matches the second; without a match it ends the run with
 * kExitNoValidMailer.
 */
#include "frame/main_program.h"

#include <cstdint>
#include <string_view>

#include "frame/fields.h"
#include "frame/run_end.h"
#include "frame/text.h"
#include "handoff/mailer.h"

namespace ziri {

void RunMainProgram(int argc, const char* const* argv) {
  TestBreakRequest();

  // Argument boundaries do not survive the joining: "OUT" and "im 0" give three fields, and an
  // empty argument gives none.
  Text command_text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) AppendText(command_text, " ", Location::kCommandText);
    AppendText(command_text, argv[i], Location::kCommandText);
  }

  constexpr std::int16_t kCommandFieldLimit = 4;
  FieldArray fields =
      MakeFieldArray(kCommandFieldLimit, Location::kSplitCommandText);
  std::int16_t count = 0;
  SplitFields(command_text, fields, kCommandFieldLimit, count, " ",
              Location::kSplitCommandText);
  // Refers into `fields`, which must stay unchanged while the handler uses it; a field not given
  // is empty.
  const Text& output_directory = fields[1];
  const Text mailer_keyword =
      UpperCaseText(fields[2], Location::kUpperCaseKeyword);
  const Text& rate_mode = fields[3];
  const Text& suffix = fields[4];

  if (const MailerProfile* profile = FindMailerProfile(mailer_keyword)) {
    HandleMailer(*profile, rate_mode, suffix, output_directory);
  }
  Beep();
  TestBreakRequest();
  WriteConsoleLine("No valid mailer specified");
  EndRunWithStatus(kExitNoValidMailer);
}

}  // namespace ziri
