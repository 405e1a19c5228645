// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace ziri {
namespace {

Number D(std::int64_t digits, int exponent = 0) {
  return Number::Decimal(digits, exponent);
}

TEST(TextToNumberTest, ReadsTheLongestLeadingNumber) {
  struct {
    std::string text;
    Number expected;
  } cases[] = {
      {"14400", D(14400)},
      {"  38400", D(38400)},
      {"\t\n19200", D(19200)},
      {"14400/ARQ", D(14400)},
      {"2.4E3", D(2400)},
      {"2.4e3", D(2400)},
      {"1D3", D(1000)},
      {"1d-2", D(1, -2)},
      {"+7", D(7)},
      {"-5", D(-5)},
      {"- 5", D(0)},
      {"1 2", D(1)},
      {"12,000", D(12)},
      {"0.5", D(5, -1)},
      {".5", D(5, -1)},
      {"5.", D(5)},
      {"1.2.3", D(12, -1)},
      {"++5", D(0)},
      {"", D(0)},
      {"-", D(0)},
      {".", D(0)},
      {"abc", D(0)},
      {"\r5", D(0)},  // CR is not skipped.
      {"1E", D(1)},
      {"1E+", D(1)},
      {"E5", D(0)},
      {"0001", D(1)},
      {"1E5", D(100000)},
      {"-0", D(0)},
      {"-0.0E7", D(0)},
      // Radix integers, read as signed 16 bits.
      {"&H10", D(16)},
      {"&h1f", D(31)},
      {"&17", D(15)},
      {"&O17", D(15)},
      {"&Q17", D(15)},
      {"&B101", D(5)},
      {"&HFFFF", D(-1)},
      {"&H7FFF", D(32767)},
      {"&H8000", D(-32768)},
      {"&H10000", D(0)},
      {"&H", D(0)},
      {"&", D(0)},
      {"&8", D(0)},
      {"&B102", D(2)},
      {"  &H10", D(16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToNumber(c.text), c.expected);
  }
}

// The grammar's edge around the rates, as exact decimals: the same on every
// machine, whatever its long double holds. Up to 18 significant digits
// count, exactly; a 19th and later ones are dropped, never rounded.
TEST(TextToNumberTest, KeepsEighteenSignificantDigitsExactly) {
  struct {
    std::string text;
    Number expected;
  } cases[] = {
      // 18 significant digits in four spellings, and 17.
      {"19200.0000000000001", D(192000000000000001, -13)},
      {"0000000000000000000019200.0000000000001", D(192000000000000001, -13)},
      {"0.0000192000000000000001E9", D(192000000000000001, -13)},
      {"192000000000000001E-13", D(192000000000000001, -13)},
      {"19200.000000000001", D(19200000000000001, -12)},
      // 19: the last digit is dropped, a 9 as well as a 1.
      {"19200.00000000000001", D(19200)},
      {"19200.00000000000009", D(19200)},
      {"19199.9999999999999", D(191999999999999999, -13)},
      {"19199.99999999999999", D(191999999999999999, -13)},
      {"1920000000000000010E-14", D(192000000000000001, -13)},
      {"1.92000000000000001E4", D(192000000000000001, -13)},
      {"1.920000000000000001E4", D(19200)},
      // The other standard rates, long runs of zeros and nines on either
      // side of the point, with exponents.
      {"9599.99999999999999999", D(959999999999999999, -14)},
      {"9600.00000000000000000000001", D(9600)},
      {"14399.9999999999999E0", D(143999999999999999, -13)},
      {"0.00000000000000000000000000000000001440000000000000001E39", D(14400)},
      {"38400000000000000000000E-18", D(38400)},
      {"38399999999999999999999E-18", D(383999999999999999, -13)},
      {"57600.000000000000000001E0", D(57600)},
      {"0.000000000000000000000000000000000000000000000000192E+53", D(19200)},
      {"1234567890123456789", D(123456789012345678, 1)},
      {"123456789012345678999", D(123456789012345678, 3)},
      {"1.23456789012345678999", D(123456789012345678, -17)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextToNumber(c.text), c.expected);
  }
}

TEST(TextToNumberTest, ComparesWith19200AsTheDecimalTextSays) {
  struct {
    std::string text;
    int order;  // Of the text's value against 19200.
  } cases[] = {
      {"19200", 0},
      {"19200.0", 0},
      {"7200.0", -1},
      {"19201", 1},
      {"19200.5", 1},
      {"1E5", 1},
      {"57600", 1},
      {"19200.0000000000001", 1},  // 18 significant digits.
      {"0000000000000000000019200.0000000000001", 1},
      {"0.0000192000000000000001E9", 1},
      {"192000000000000001E-13", 1},
      {"19200.000000000001", 1},    // 17.
      {"19200.00000000000001", 0},  // 19: only 18 count.
      {"19199.9999999999999", -1},
      {"19199.99999999999999", -1},
      {"1.92E4", 0},
      {"1.92000000000000001E4", 1},
      {"192000000000000000000E-16", 0},
      {"0.0000000000000000000000000000000192E36", 0},
      {"0.0000000000000000000000000000000192001E36", 1},
      {"-38400", -1},
      {"1E4932", 1},
      {"-1E4932", -1},
      {"1E-4933", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const int order = TextToNumber(c.text).CompareWith(19200);
    EXPECT_EQ((order > 0) - (order < 0), c.order);
  }
}

TEST(TextToNumberTest, ComparesWithAnyWholeNumberExactly) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct {
    std::string text;
    std::int64_t whole;
    int order;
  } cases[] = {
      {"0", 0, 0},
      {"-0", 0, 0},
      {"0", -1, 1},
      {"0", 1, -1},
      {"1E-4933", 0, 1},
      {"-1E-4933", 0, -1},
      {"0.5", 0, 1},
      {"0.5", 1, -1},
      {"-0.5", -1, 1},
      {"-0.5", 0, -1},
      {"-2", -1, -1},
      {"-1", -1, 0},
      {"5", -5, 1},
      {"-5", 5, -1},
      {"&HFFFF", -1, 0},
      // Near the ends of 64 bits: the 19th digit is dropped.
      {"9223372036854775807", kMax, -1},
      {"922337203685477580E1", 9223372036854775800, 0},
      {"-9223372036854775808", kMin, 1},
      {"1E19", kMax, 1},
      {"-1E19", kMin, -1},
      {"999999999999999999", 1000000000000000000, -1},
      {"1E18", 1000000000000000000, 0},
      {"1E4932", kMax, 1},
      {"-1E4932", kMin, -1},
      {"-1E4932", kMax, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " against " + std::to_string(c.whole));
    const int order = TextToNumber(c.text).CompareWith(c.whole);
    EXPECT_EQ((order > 0) - (order < 0), c.order);
  }
}

TEST(TextToNumberTest, CountsEighteenSignificantDigits) {
  EXPECT_EQ(TextToNumber("000000000000000000000019200"), D(19200));
  EXPECT_EQ(TextToNumber(std::string(30000, '0') + "19200"), D(19200));
  EXPECT_EQ(TextToNumber("0." + std::string(9990, '0') + "192E9995"), D(19200));
}

TEST(TextToNumberTest, CapsTheExponentAndSaturates) {
  EXPECT_EQ(TextToNumber("1E99999"), Number::Saturated(false));
  EXPECT_EQ(TextToNumber("-1E4932"), Number::Saturated(true));
  EXPECT_EQ(TextToNumber("9.9E4931"), D(99, 4930));
  EXPECT_EQ(TextToNumber("1E-4934"), D(0));
  EXPECT_EQ(TextToNumber("1E-99999"), D(0));
  EXPECT_EQ(TextToNumber("1E-4933"), D(1, -4933));
  // Just below 1E-4933 and at it, with digits past the 18th.
  EXPECT_EQ(TextToNumber("99999999999999999999E-4953"), D(0));
  EXPECT_EQ(TextToNumber("99999999999999999999E-4952"),
            D(999999999999999999, -4950));
  // The cap stops the exponent at 9999 however many digits follow: 1E9999
  // and 1E99999 both overflow, 1E-9999 and 1E-99999 both underflow, and a
  // mantissa can bring a capped exponent back into range.
  EXPECT_EQ(TextToNumber("0.000000000000000000000000000000000001E99999"),
            Number::Saturated(false));
  EXPECT_EQ(TextToNumber(std::string("1") + std::string(9990, '0') + "E-9999"),
            D(1, -9));
  EXPECT_EQ(TextToNumber(std::string("1") + std::string(9999, '0') + "E-99999"),
            D(1));
}

}  // namespace
}  // namespace ziri
