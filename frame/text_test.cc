// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/text.h"

#include <gtest/gtest.h>

#include "tests/support/run_capture.h"

namespace ziri {
namespace {

using testing::CaptureRun;
using testing::Report;

// Exercises the text helpers at their edges: length-aware comparison, byte-wise upper-casing, the
// size limit on joined and copied text, and running out of memory. Where a helper is expected to
// stop the program, the call runs inside CaptureRun, and the resulting status and console output
// are compared with what Report builds. The Location passed to a helper decides the step wording
// and the second number in that report, so both must change together. The tests share no state and
// can run in any order.
TEST(TextEqualsTest, ComparesLengthAndBytesOnly) {
  EXPECT_TRUE(TextEquals("", ""));
  EXPECT_TRUE(TextEquals(std::string("a\0b", 3), std::string("a\0b", 3)));
  EXPECT_FALSE(TextEquals("FDML", "fdml"));
  EXPECT_FALSE(TextEquals("3", "3 "));
  EXPECT_FALSE(TextEquals(std::string("a\0b", 3), "a"));
}

TEST(UpperCaseTextTest, MapsEveryByteByTheTable) {
  const std::pair<unsigned char, unsigned char> kLetters[] = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
      {0x87, 0x80}, {0x94, 0x99}, {0xA4, 0xA5}};
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int b = 0; b < 256; ++b) {
    unsigned char expected = static_cast<unsigned char>(b);
    if (b >= 'a' && b <= 'z') expected = static_cast<unsigned char>(b - 0x20);
    // Bytes outside a-z and this table must come back unchanged, so 0x84 becomes 0x8E while 0x8E
    // stays 0x8E.
    for (auto [lower, upper] : kLetters) {
      if (b == lower) expected = upper;
    }
    Text one(1, static_cast<char>(b));
    SCOPED_TRACE(b);
    EXPECT_EQ(UpperCaseText(one, Location::kUpperCaseKeyword),
              Text(1, static_cast<char>(expected)));
  }
}

TEST(UpperCaseTextTest, KeepsLengthAndUnfoldedLetters) {
  // The literals are split because a hex escape takes in every hex digit that follows, so the
  // letter a would become part of "\xA4".
  EXPECT_EQ(UpperCaseText("\xA4"
                          "a\xA3",
                          Location::kUpperCaseKeyword),
            "\xA5"
            "A\xA3");
  EXPECT_EQ(UpperCaseText("fdml", Location::kUpperCaseKeyword), "FDML");
  EXPECT_TRUE(
      TextEquals(UpperCaseText("fdml", Location::kUpperCaseKeyword), "FDML"));
}

TEST(ConcatTextTest, JoinsUpToTheLimit) {
  EXPECT_EQ(ConcatText("ab", "", Location::kBatchPath), "ab");
  EXPECT_EQ(ConcatText("", "cd", Location::kBatchPath), "cd");
  // Two halves of 16,375 bytes make exactly 32,750, the longest result allowed.
  Text left(16375, 'l');
  Text right(16375, 'r');
  Text joined = ConcatText(left, right, Location::kBatchPath);
  EXPECT_EQ(joined.size(), kMaxTextLength);
  EXPECT_EQ(joined, left + right);
}

TEST(ConcatTextTest, StopsWithError15PastTheLimit) {
  Text left(16375, 'l');
  // One byte more than the right half above gives 32,751, the smallest total that must fail.
  Text right(16376, 'r');
  auto outcome =
      CaptureRun([&] { ConcatText(left, right, Location::kBatchPath); });
  EXPECT_EQ(outcome.status, 15);
  EXPECT_EQ(
      outcome.console,
      Report(15, 601, "joining OUTDIR and \"\\\": longer than 32,750 bytes"));
}

TEST(MakeTextTest, CopiesUpToTheLimitAndStopsWithError15PastIt) {
  const Text longest(kMaxTextLength, 'm');
  EXPECT_EQ(MakeText(longest, Location::kImHandoffName), longest);
  auto outcome = CaptureRun([] {
    MakeText(Text(kMaxTextLength + 1, 'm'), Location::kImHandoffName);
  });
  EXPECT_EQ(outcome.status, 15);
  EXPECT_EQ(outcome.console,
            Report(15, 201,
                   "IM: building the hand-off file name: longer than 32,750 "
                   "bytes"));
}

TEST(GuardMemoryTest, LackOfMemoryIsError7AtTheStep) {
  EXPECT_EQ(GuardMemory(Location::kBatchOpen, [] { return 5; }), 5);
  auto outcome = CaptureRun([] {
    GuardMemory(Location::kBatchOpen, []() -> int { throw std::bad_alloc(); });
  });
  EXPECT_EQ(outcome.status, 7);
  EXPECT_EQ(
      outcome.console,
      Report(7, 602, "opening the launch batch for writing: out of memory"));
}

TEST(GuardMemoryTest, ShowsTheNameAsItIsWhenMemoryRunsOut) {
  std::string name = "as given";
  auto outcome = CaptureRun([&] {
    GuardMemory(
        Location::kBatchOpen,
        [&]() -> int {
          // The name changes after GuardMemory is called but before the throw. Seeing the new
          // value in the report proves that the name callback is read only after the failure,
          // which is why both lambdas capture by reference.
          name = "AS/RESOLVED";
          throw std::bad_alloc();
        },
        [&] { return std::string_view(name); });
  });
  EXPECT_EQ(outcome.status, 7);
  EXPECT_EQ(outcome.console,
            Report(7, 602,
                   "opening the launch batch for writing (AS/RESOLVED): out of "
                   "memory"));
}

}  // namespace
}  // namespace ziri
