// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/number.h"

#include <gtest/gtest.h>

#include <string>

namespace ziri {
namespace {

TEST(TextToNumberTest, ReadsTheLongestLeadingNumber) {
  struct {
    std::string text;
    long double expected;
  } cases[] = {
      {"14400", 14400},
      {"  38400", 38400},
      {"\t\n19200", 19200},
      {"14400/ARQ", 14400},
      {"2.4E3", 2400},
      {"2.4e3", 2400},
      {"1D3", 1000},
      {"1d-2", 0.01L},
      {"+7", 7},
      {"-5", -5},
      {"- 5", 0},
      {"1 2", 1},
      {"12,000", 12},
      {"0.5", 0.5},
      {".5", 0.5},
      {"5.", 5},
      {"1.2.3", 1.2L},
      {"++5", 0},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"abc", 0},
      {"\r5", 0},  // CR is not skipped.
      {"1E", 1},
      {"1E+", 1},
      {"E5", 0},
      {"0001", 1},
      {"1E5", 100000},
      // Radix integers, read as signed 16 bits.
      {"&H10", 16},
      {"&h1f", 31},
      {"&17", 15},
      {"&O17", 15},
      {"&Q17", 15},
      {"&B101", 5},
      {"&HFFFF", -1},
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&H10000", 0},
      {"&H", 0},
      {"&", 0},
      {"&8", 0},
      {"&B102", 2},
      {"  &H10", 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToNumber(c.text), c.expected);
  }
}

TEST(TextToNumberTest, ComparesWith19200AsTheDecimalTextSays) {
  struct {
    std::string text;
    bool above;
  } cases[] = {
      {"19200", false},
      {"19200.0", false},
      {"7200.0", false},
      {"19201", true},
      {"19200.5", true},
      {"1E5", true},
      {"57600", true},
      {"19200.0000000000001", true},  // 18 significant digits.
      {"19199.9999999999999", false},
      {"1.92E4", false},
      {"1.92000000000000001E4", true},
      {"192000000000000000000E-16", false},
      {"0.0000000000000000000000000000000192E36", false},
      {"0.0000000000000000000000000000000192001E36", true},
      {"-38400", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToNumber(c.text) > 19200, c.above);
  }
}

TEST(TextToNumberTest, CountsEighteenSignificantDigits) {
  // The 19th digit and later only move the point.
  EXPECT_EQ(TextToNumber("1234567890123456789"), 1234567890123456780.0L);
  EXPECT_EQ(TextToNumber("123456789012345678999"), 123456789012345678000.0L);
  EXPECT_EQ(TextToNumber("1.23456789012345678999"),
            TextToNumber("1.23456789012345678"));
  EXPECT_EQ(TextToNumber("000000000000000000000019200"), 19200);
}

TEST(TextToNumberTest, CapsTheExponentAndSaturates) {
  EXPECT_EQ(TextToNumber("1E99999"), 0x1p127L);
  EXPECT_EQ(TextToNumber("-1E4932"), -0x1p127L);
  EXPECT_GT(TextToNumber("9.9E4931"), 9.8E4931L);
  EXPECT_EQ(TextToNumber("1E-4934"), 0);
  EXPECT_EQ(TextToNumber("1E-99999"), 0);
  EXPECT_GT(TextToNumber("1E-4933"), 0);
  // The cap stops the exponent at 9999 however many digits follow: 1E9999
  // and 1E99999 both overflow, 1E-9999 and 1E-99999 both underflow, and a
  // mantissa can bring a capped exponent back into range.
  EXPECT_EQ(TextToNumber("0.000000000000000000000000000000000001E99999"),
            0x1p127L);
  EXPECT_GT(TextToNumber(std::string("1") + std::string(9990, '0') + "E-9999"),
            0);
  EXPECT_EQ(TextToNumber(std::string("1") + std::string(9999, '0') + "E-99999"),
            1);
}

}  // namespace
}  // namespace ziri
