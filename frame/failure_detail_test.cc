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
  // Every byte below 0x20, DEL and the C1 controls 0x80 to 0x9f (alone, or
  // as UTF-8 after 0xc2) could forge a line or reach the terminal as a
  // control; the space, valid UTF-8 of other characters and other bytes
  // are shown as they are.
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
      {"\x80", "\\x80"},
      {"\x9b", "\\x9b"},  // CSI.
      {"\x9f", "\\x9f"},
      {"\xa0", "\xa0"},
      {"\xff", "\xff"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},  // CSI in UTF-8: erase display.
      {"\xc2\x85", "\\xc2\\x85"},
      {"\xc2\xa0", "\xc2\xa0"},          // No-break space.
      {"\xc3\xa9", "\xc3\xa9"},          // e acute.
      {"\xe2\x82\xac", "\xe2\x82\xac"},  // The euro sign: 0x82 inside.
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xe2\x9b", "\xe2\\x9b"},          // Cut short: 0x9b alone.
      {"\xed\xa0\x80", "\xed\xa0\\x80"},  // A surrogate is no UTF-8.
      {"\xc2", "\xc2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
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
