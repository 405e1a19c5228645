// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/run_end.h"

#include <gtest/gtest.h>

#include "host/signals.h"
#include "tests/support/run_capture.h"

namespace ziri {
namespace {

using testing::CaptureRun;

TEST(StopWithErrorTest, ReportsNumberAndLocation) {
  auto outcome = CaptureRun([] {
    StopWithError(ErrorNumber::kFileNotFound, Location::kImHandoffOpen);
  });
  // The error number doubles as the exit status. With no arguments noted, both argument notes come
  // out with length 0, so the console holds only the report and its cause line.
  EXPECT_EQ(outcome.status, 53);
  // With nothing said of the step, the error number's meaning stands in.
  EXPECT_EQ(
      outcome.console,
      testing::Report(53, 202, "IM: opening the hand-off file: no such file"));
  // 4294967295 is 2^32 - 1, the largest location the report can print: its ten digits and a
  // three-digit error number make 34 bytes, within the 64-byte buffer.
  auto largest = CaptureRun([] {
    StopWithError(ErrorNumber::kDeviceNotSupported, Location{4294967295u});
  });
  EXPECT_EQ(largest.status, 244);
  EXPECT_EQ(largest.console,
            testing::Report(244, 4294967295u,
                            "the run: a device this host does not have"));
}

TEST(StopWithErrorTest, LeavesOutTheLocationWhenItIsZero) {
  auto outcome =
      CaptureRun([] { StopWithError(ErrorNumber::kDiskFull, Location{0}); });
  EXPECT_EQ(outcome.status, 61);
  // Location zero drops the whole " at pgm-ctr: " part, but the cause line still follows.
  EXPECT_EQ(outcome.console, "\nError 61\nziri: the run: disk full\n");
}

TEST(ActOnBreakRequestTest, EndsSilentlyOnlyWhenRequestedAndClearsIt) {
  // With no request pending the call simply returns, which shows as kDidNotEnd.
  EXPECT_EQ(CaptureRun(ActOnBreakRequest).status, testing::kDidNotEnd);
  host::RequestBreakForTesting();
  auto outcome = CaptureRun(ActOnBreakRequest);
  EXPECT_EQ(outcome.status, kExitBreak);
  // The break end skips StopWithError, so no report is written.
  EXPECT_EQ(outcome.console, "");
  // Acting on the request cleared it.
  EXPECT_EQ(CaptureRun(ActOnBreakRequest).status, testing::kDidNotEnd);
}

TEST(EndRunTest, EndsWithStatusZeroAndNoOutput) {
  auto outcome = CaptureRun(EndRun);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.console, "");
}

}  // namespace
}  // namespace ziri
