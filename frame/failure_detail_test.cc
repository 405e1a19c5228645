// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/failure_detail.h"

#include <gtest/gtest.h>

#include <string>

namespace ziri {
namespace {

// The cause line of a stop at the batch's open, for `name`.
std::string CauseLineFor(const std::string& name) {
  char line[kMaxCauseLine];
  const std::size_t length = FormatCauseLine(
      ErrorNumber::kPathFileAccessError, Location::kBatchOpen, name, "x", line);
  return std::string(line, length);
}

TEST(FormatCauseLineTest, ControlBytesOfTheNameAreShownEscaped) {
  // Every byte below 0x20 and DEL could forge a line or reach the
  // terminal as a control; the space and what is above are shown as they
  // are.
  struct {
    std::string byte;
    std::string shown;
  } const rows[] = {
      {std::string(1, '\0'), "\\x00"},
      {"\x01", "\\x01"},
      {"\t", "\\t"},
      {"\n", "\\n"},
      {"\r", "\\r"},
      {"\x1b", "\\x1b"},
      {"\x1f", "\\x1f"},
      {" ", " "},
      {"~", "~"},
      {"\x7f", "\\x7f"},
      {"\x80", "\x80"},
      {"\xff", "\xff"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(row.byte[0])));
    EXPECT_EQ(CauseLineFor("a" + row.byte + "b"),
              "ziri: opening the launch batch for writing (a" + row.shown +
                  "b): x\n");
  }
}

TEST(FormatOtherNamesWarningTest, TheNameIsEscapedAsInTheCauseLine) {
  char line[kMaxCauseLine];
  const std::size_t length =
      FormatOtherNamesWarning("Z\x1f\x7f\x1b[2J", 2, line);
  EXPECT_EQ(std::string(line, length),
            "ziri: warning: Z\\x1f\\x7f\\x1b[2J had 2 names; the others keep "
            "the old batch (use a symbolic link instead)\n");
}

}  // namespace
}  // namespace ziri
