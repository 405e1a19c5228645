// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "handoff/launch_line.h"

#include "frame/number.h"
#include "frame/run_notes.h"

namespace ziri {

void NormaliseRate(const Text& rate_mode, Text& connect_rate) {
  if (!TextEquals(rate_mode, "3")) {
    NoteRateMode(rate_mode);  // A mode that maps nothing is warned of.
    return;
  }
  // Four tests in a row, each on what the one before left.
  if (TextEquals(connect_rate, "7200")) connect_rate = "9600";
  if (TextEquals(connect_rate, "12000")) connect_rate = "14400";
  if (TextEquals(connect_rate, "16800")) connect_rate = "19200";
  if (TextToNumber(connect_rate).CompareWith(19200) > 0) {
    connect_rate = "38400";
  }
}

Text ComposeLaunchLine(const Text& connect_rate, const Text& pass_through,
                       LaunchForm form, Location location) {
  Text line = ConcatText("WILDCAT /B ", connect_rate, location);
  AppendText(line, form == LaunchForm::kPlain ? " " : "MNP ", location);
  AppendText(line, pass_through, location);
  return line;
}

}  // namespace ziri
