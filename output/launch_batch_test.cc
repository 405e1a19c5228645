// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "output/launch_batch.h"

#include <gtest/gtest.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/fs.h"
#include "tests/support/in_process.h"

namespace ziri {
namespace {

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
  const std::string kTooLong = "longer than 32,750 bytes";
  // The lengths are chosen around the limit. With kMax - 8 the separator makes kMax - 7 and the
  // eight bytes of ZIRI.BAT make kMax + 1, one too many; with kMax - 9 the same name ends exactly
  // at kMax and fits. With kMax - 5 the stem still fits at kMax, so the one-byte suffix is what
  // fails.
  struct {
    std::string what;
    std::size_t directory_length;
    Text suffix;
    std::string console;
  } cases[] = {
      {"OUTDIR + \\", kMax, "",
       Report(15, 601, "joining OUTDIR and \"\\\": " + kTooLong)},
      {"+ ZIRI.BAT", kMax - 8, "",
       Report(15, 604,
              "appending \"ZIRI.BAT\" to the batch path: " + kTooLong)},
      {"+ ZIRI", kMax - 4, "s",
       Report(15, 605, "appending \"ZIRI\" to the batch path: " + kTooLong)},
      {"+ suffix", kMax - 5, "s",
       Report(15, 606, "appending the suffix to the batch path: " + kTooLong)},
      {"+ .BAT", kMax - 9, "sss",
       Report(15, 607, "appending \".BAT\" to the batch path: " + kTooLong)},
      {"everything fits", kMax - 9, "", ""},
      {"everything fits, suffix", kMax - 12, "sss", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto outcome = CaptureRun(
        [&] { LaunchBatchPath(Text(c.directory_length, 'd'), c.suffix); });
    EXPECT_EQ(outcome.console, c.console);
    // A path that fits returns normally, so the run is expected not to have ended.
    EXPECT_EQ(outcome.status, c.console.empty() ? testing::kDidNotEnd : 15);
  }
}

// The first gathering write takes the first `g_take` bytes (and writes them
// for real); every later write to the batch, gathering or not, fails with
// `g_then`, or takes nothing when that is 0.
std::size_t g_take = 0;
int g_then = 0;
int g_gathering_calls = 0;

// A result of 0 leaves errno alone; the cases below expect the writer to report it as a full disk
// (ENOSPC).
ssize_t FailOrTakeNothing() {
  if (g_then == 0) return 0;
  errno = g_then;
  return -1;
}

ssize_t TakeSomeThenFail(int fd, const iovec* pieces, int count) {
  // Only the first call after a reset of the counter gets through.
  if (g_gathering_calls++ > 0) return FailOrTakeNothing();
  std::size_t left = g_take;
  for (int i = 0; i < count && left > 0; ++i) {
    std::size_t n = std::min(left, pieces[i].iov_len);
    // This is the real write, not the replaced entry, so the bytes counted as taken do reach the
    // file. The last piece may be taken in part.
    if (write(fd, pieces[i].iov_base, n) != static_cast<ssize_t>(n)) return -1;
    left -= n;
  }
  return static_cast<ssize_t>(g_take);
}

// The error report still reaches standard error.
ssize_t FailEveryWrite(int fd, const void* bytes, std::size_t size) {
  if (fd == STDERR_FILENO) return write(fd, bytes, size);
  return FailOrTakeNothing();
}

TEST(WriteLaunchBatchTest, AShortWriteStopsAtThePieceOfTheFirstByteNotWritten) {
  // Lines 1 and 2 are 30 bytes with their line ends; the batch 210.
  const Text launch_line = "WILDCAT /B 2400 7";
  const std::string kFull = " (ZIRI.BAT): " + std::string(strerror(ENOSPC));
  struct {
    std::size_t take;
    int then;
    std::string console;
  } cases[] = {
      // Inside line 3's text.
      {40, ENOSPC, Report(61, 631, "writing line 3 (frame)" + kFull)},
      // At its end.
      {73, ENOSPC, Report(61, 632, "writing the CR LF of line 3" + kFull)},
      // The last byte.
      {209, EIO,
       Report(72, 662,
              "writing the CR LF of line 6 (ZIRI.BAT): " +
                  std::string(strerror(EIO)))},
      // Nothing taken at all, or nothing after a part.
      {0, 0, Report(61, 611, "writing line 1 (@ECHO OFF)" + kFull)},
      {73, 0, Report(61, 632, "writing the CR LF of line 3" + kFull)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.take) + " bytes taken");
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.path());
    WriteFile(dir / "ZIRI.BAT", "old");
    host::SystemCalls saved = host::SystemCallsForTesting();
    host::SystemCallsForTesting().writev = TakeSomeThenFail;
    host::SystemCallsForTesting().write = FailEveryWrite;
    g_take = c.take;
    g_then = c.then;
    g_gathering_calls = 0;
    auto outcome = CaptureRun([&] { WriteLaunchBatch(".", "", launch_line); });
    host::SystemCallsForTesting() = saved;
    EXPECT_EQ(outcome.console, c.console);
    // The old content and the single directory entry show that a failed run neither touches the
    // existing batch nor leaves a temporary file.
    EXPECT_EQ(ReadFile(dir / "ZIRI.BAT"), "old");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"ZIRI.BAT"}));
  }
}

}  // namespace
}  // namespace ziri
