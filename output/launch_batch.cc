// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "output/launch_batch.h"

#include <iterator>
#include <string_view>

#include "frame/batch_name.h"
#include "frame/locations.h"
#include "frame/text_file.h"

namespace ziri {
namespace {

using L = Location;

// Lines 3 to 6 form a 43-byte framed comment block. A DOS command
// interpreter acts on "<", ">", "|" and "%" even in a REM line, so the
// texts hold none of them.
constexpr std::string_view kFrameLine =
    "REM  ===================================== ";
constexpr std::string_view kTitleLine =
    "REM    WILDCAT launch batch made by ZIRI   ";
constexpr std::string_view kCreditLine =
    "REM    ZIRI - mailer hand-off translator   ";

// The trailing spaces count towards the 43, so a text edited to another width stops the build
// rather than leave the frame ragged.
static_assert(kFrameLine.size() == 43 && kTitleLine.size() == 43 &&
              kCreditLine.size() == 43);
// kFrameLine is left out because it is only "REM", spaces and "=".
static_assert(kTitleLine.find_first_of("<>|%") == std::string_view::npos &&
              kCreditLine.find_first_of("<>|%") == std::string_view::npos);

}  // namespace

Text LaunchBatchPath(const Text& output_directory, const Text& suffix) {
  // The separator is added even where the directory already ends in one: "C:\" gives
  // "C:\\ZIRI.BAT", while "C:\BBS" with suffix "2" gives "C:\BBS\ZIRI2.BAT".
  Text path = ConcatText(output_directory, "\\", L::kBatchPath);
  // Each piece of the name comes with its own step, so a join that grows too long is reported at
  // that piece's location.
  PutLaunchBatchName(suffix, [&](std::string_view piece, Location step) {
    AppendText(path, piece, step);
  });
  return path;
}

void WriteLaunchBatch(const Text& output_directory, const Text& suffix,
                      const Text& launch_line) {
  // Built before the open, so a path that is too long stops the run with no file opened.
  Text path = LaunchBatchPath(output_directory, suffix);
  OpenForWriting(kFileNumber, path, L::kBatchOpen);
  const std::string_view lines[] = {
      "@ECHO OFF", launch_line, kFrameLine, kTitleLine, kCreditLine, kFrameLine,
  };
  // Entry i gives the locations for the text and the line end of lines[i]. The count passed below
  // comes from `lines` alone, so a line added there needs its pair here.
  constexpr LineSteps kSteps[] = {
      {L::kBatchLine1Text, L::kBatchLine1End},
      {L::kBatchLine2Text, L::kBatchLine2End},
      {L::kBatchLine3Text, L::kBatchLine3End},
      {L::kBatchLine4Text, L::kBatchLine4End},
      {L::kBatchLine5Text, L::kBatchLine5End},
      {L::kBatchLine6Text, L::kBatchLine6End},
  };
  WriteTextLines(kFileNumber, lines, kSteps, std::size(lines));
  CloseTextFile(kFileNumber, L::kBatchClose);
}

}  // namespace ziri
