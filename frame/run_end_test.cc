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
  EXPECT_EQ(outcome.status, 53);
  EXPECT_EQ(outcome.console, "\nError 53 at pgm-ctr: 202\n");
  auto largest = CaptureRun([] {
    StopWithError(ErrorNumber::kDeviceNotSupported, Location{4294967295u});
  });
  EXPECT_EQ(largest.status, 244);
  EXPECT_EQ(largest.console, "\nError 244 at pgm-ctr: 4294967295\n");
}

TEST(StopWithErrorTest, LeavesOutTheLocationWhenItIsZero) {
  auto outcome =
      CaptureRun([] { StopWithError(ErrorNumber::kDiskFull, Location{0}); });
  EXPECT_EQ(outcome.status, 61);
  EXPECT_EQ(outcome.console, "\nError 61\n");
}

TEST(ActOnBreakRequestTest, EndsSilentlyOnlyWhenRequestedAndClearsIt) {
  EXPECT_EQ(CaptureRun(ActOnBreakRequest).status, testing::kDidNotEnd);
  host::RequestBreakForTesting();
  auto outcome = CaptureRun(ActOnBreakRequest);
  EXPECT_EQ(outcome.status, kExitBreak);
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
