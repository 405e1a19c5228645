#include "output/launch_batch.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_capture.h"

namespace ziri {
namespace {

using testing::CaptureRun;

TEST(LaunchBatchPathTest, JoinsDirectorySeparatorAndName) {
  struct {
    Text directory;
    Text suffix;
    Text path;
  } cases[] = {
      {"C:\\BBS", "", "C:\\BBS\\ZIRI.BAT"},
      {"C:\\BBS", "2", "C:\\BBS\\ZIRI2.BAT"},
      {"", "", "\\ZIRI.BAT"},
      {"out\\", "b", "out\\\\ZIRIb.BAT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LaunchBatchPath(c.directory, c.suffix), c.path);
  }
}

TEST(LaunchBatchPathTest, EachJoinHasItsOwnLocation) {
  const std::size_t kMax = kMaxTextLength;
  struct {
    std::string what;
    std::size_t directory_length;
    Text suffix;
    std::string console;
  } cases[] = {
      {"OUTDIR + \\", kMax, "", "\nError 15 at pgm-ctr: 601\n"},
      {"+ ZIRI.BAT", kMax - 8, "", "\nError 15 at pgm-ctr: 604\n"},
      {"+ ZIRI", kMax - 4, "s", "\nError 15 at pgm-ctr: 605\n"},
      {"+ suffix", kMax - 5, "s", "\nError 15 at pgm-ctr: 606\n"},
      {"+ .BAT", kMax - 9, "sss", "\nError 15 at pgm-ctr: 607\n"},
      {"everything fits", kMax - 9, "", ""},
      {"everything fits, suffix", kMax - 12, "sss", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto outcome = CaptureRun(
        [&] { LaunchBatchPath(Text(c.directory_length, 'd'), c.suffix); });
    EXPECT_EQ(outcome.console, c.console);
    EXPECT_EQ(outcome.status, c.console.empty() ? testing::kDidNotEnd : 15);
  }
}

}  // namespace
}  // namespace ziri
