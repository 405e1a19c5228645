// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// ziri: turns a front-end mailer's hand-off file into the launch batch that
// starts the bulletin board at the caller's connect rate.
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "entry/main_program.h"
#include "frame/failure_detail.h"
#include "frame/run_end.h"
#include "frame/run_notes.h"
#include "frame/text_value.h"
#include "handoff/mailer.h"
#include "host/console.h"
#include "host/signals.h"

#ifndef ZIRI_VERSION
#define ZIRI_VERSION "0.0.0"
#endif

namespace {

// The usage text after its first line (kUsageLine, which also stands where
// no keyword was given), around the keyword list, which is that of the
// profile table.
constexpr std::string_view kUsageHead =
    "\n"
    "       ziri --help | -h | --version\n"
    "\n"
    "Reads the first line of the mailer's hand-off file (dobbs.bat, or\n"
    "dobbsSUFFIX.bat for FDML) in the current directory and writes the\n"
    "launch batch ZIRI.BAT (ZIRISUFFIX.BAT) into OUTDIR.\n"
    "\n"
    "  OUTDIR    an existing directory for the launch batch, used as typed\n"
    "  KEYWORD   ";
constexpr std::string_view kUsageTail =
    ", in any letter case\n"
    "  RATEMODE  3 maps the rate to a standard one; anything else keeps it\n"
    "  SUFFIX    goes into the launch batch name (and the FDML hand-off name)\n"
    "\n"
    "Exit status: 0 batch written, 2 no valid mailer keyword, 130 Ctrl+C,\n"
    "otherwise the error number of the error report.\n"
    "See man ziri for the formats and devices, section LOCATIONS for errors.\n";

// Calls `put` with each piece of the usage text in turn: the keywords are
// listed as "A, B or C".
template <typename Put>
constexpr void PutUsage(Put put) {
  put(ziri::kUsageLine);
  put(kUsageHead);
  put(ziri::MailerKeywordList());
  put(kUsageTail);
}

constexpr std::size_t UsageLength() {
  std::size_t length = 0;
  PutUsage([&](std::string_view piece) { length += piece.size(); });
  return length;
}

// Joined at compile time: the text is written as one block.
constexpr std::array<char, UsageLength()> kUsageBytes = [] {
  std::array<char, UsageLength()> bytes{};
  std::size_t at = 0;
  PutUsage([&](std::string_view piece) {
    for (char c : piece) bytes[at++] = c;
  });
  return bytes;
}();
constexpr std::string_view kUsage(kUsageBytes.data(), kUsageBytes.size());

constexpr std::string_view kVersion =
    "ziri " ZIRI_VERSION
    "\n"
    "Copyright (C) 2026 the ziri developers\n"
    "License: MIT (Expat).\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Prints `text` to standard output; a failure to do so is said on standard
// error with the system's message, and is status 1.
int Print(std::string_view text) {
  const int err = host::WriteStandardOutput(text);
  if (err == 0) return 0;
  char line[ziri::kMaxCauseLine];
  std::size_t at = 0;
  ziri::PutLineText(line, &at, "ziri: write error: ");
  ziri::PutLineText(line, &at, std::strerror(err));
  host::WriteStandardErrorDiscardingStatus(
      std::string_view(line, ziri::EndMessageLine(line, at)));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  host::PrepareProcess();
  if (argc == 2) {
    std::string_view only = argv[1];
    if (ziri::TextEquals(only, "--help") || ziri::TextEquals(only, "-h")) {
      return Print(kUsage);
    }
    if (ziri::TextEquals(only, "--version")) return Print(kVersion);
  }
  ziri::CheckStartup();
  ziri::RunMainProgram(argc, argv);
}
