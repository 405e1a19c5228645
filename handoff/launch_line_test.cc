// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "handoff/launch_line.h"

#include <gtest/gtest.h>

#include "tests/support/run_capture.h"

namespace ziri {
namespace {

// The first three mappings compare text while the last compares values, so "7200.0" stays as it is
// but "19200.5" and "1E5" become "38400". A suffix does not stop the numeric test: "28800/ARQ"
// counts as 28800, and "14400/ARQ" stays below the limit. The mode is compared as text too, so
// "03", "3.0" and "3 " change nothing.
TEST(NormaliseRateTest, MapsOnlyInRateMode3) {
  struct {
    Text mode;
    Text rate;
    Text expected;
  } cases[] = {
      {"3", "7200", "9600"},
      {"3", "9600", "9600"},
      {"3", "12000", "14400"},
      {"3", "14400", "14400"},
      {"3", "16800", "19200"},
      {"3", "19200", "19200"},
      {"3", "19201", "38400"},
      {"3", "19200.5", "38400"},
      {"3", "1E5", "38400"},
      {"3", "38400", "38400"},
      {"3", "76800", "38400"},
      {"3", "7200.0", "7200.0"},
      {"3", "14400/ARQ", "14400/ARQ"},
      {"3", "28800/ARQ", "38400"},
      {"3", "abc", "abc"},
      {"3", "", ""},
      {"3", "-57600", "-57600"},
      {"4", "7200", "7200"},
      {"4", "76800", "76800"},
      {"03", "7200", "7200"},
      {"3.0", "7200", "7200"},
      {"", "16800", "16800"},
      {"3 ", "7200", "7200"},
  };
  for (const auto& c : cases) {
    // The quotes make an empty value or a trailing blank visible when a row fails.
    SCOPED_TRACE("mode '" + c.mode + "' rate '" + c.rate + "'");
    // NormaliseRate edits its argument in place, so each row works on a copy.
    Text rate = c.rate;
    NormaliseRate(c.mode, rate);
    EXPECT_EQ(rate, c.expected);
  }
}

TEST(ComposeLaunchLineTest, JoinsThePartsOfEachForm) {
  const auto kAt = Location::kImComposeLaunchLine;
  EXPECT_EQ(ComposeLaunchLine("14400", "3", LaunchForm::kPlain, kAt),
            "WILDCAT /B 14400 3");
  EXPECT_EQ(ComposeLaunchLine("14400", "3", LaunchForm::kMnp, kAt),
            "WILDCAT /B 14400MNP 3");
  // Empty parts keep the fixed blanks: one ends the prefix, the other is the plain form's
  // separator.
  EXPECT_EQ(ComposeLaunchLine("", "", LaunchForm::kPlain, kAt), "WILDCAT /B  ");
  EXPECT_EQ(ComposeLaunchLine("", "", LaunchForm::kMnp, kAt),
            "WILDCAT /B MNP ");
}

TEST(ComposeLaunchLineTest, PastTheTextLimitIsError15) {
  // The prefix takes 11 bytes and "MNP " takes 4, so with an empty rate the line exactly fills the
  // limit.
  Text pass_through(kMaxTextLength - 15, 'p');
  EXPECT_EQ(ComposeLaunchLine("", pass_through, LaunchForm::kMnp,
                              Location::kFdncComposeLaunchLine)
                .size(),
            kMaxTextLength);
  // The one-byte rate makes the same line one byte too long, which ends the run instead of
  // returning a cut line.
  auto outcome = testing::CaptureRun([&] {
    ComposeLaunchLine("9", pass_through, LaunchForm::kMnp,
                      Location::kFdncComposeLaunchLine);
  });
  EXPECT_EQ(outcome.status, 15);
  EXPECT_EQ(outcome.console,
            testing::Report(15, 306,
                            "FDNC: composing the launch line: longer than "
                            "32,750 bytes"));
}

}  // namespace
}  // namespace ziri
