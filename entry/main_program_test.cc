// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "entry/main_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "handoff/mailer.h"
#include "host/fs.h"
#include "tests/support/in_process.h"
#include "tests/support/letter_case.h"

namespace ziri {
namespace {

// Runs TakeCommandLine on `args` (the program name is added).
CommandLine Take(const std::vector<std::string>& args) {
  // TakeCommandLine starts at index 1, so this first entry is skipped. The other pointers borrow
  // from `args`, which outlives the call.
  std::vector<const char*> argv = {"ziri"};
  for (const auto& a : args) argv.push_back(a.c_str());
  return TakeCommandLine(static_cast<int>(argv.size()), argv.data());
}

// A run of blanks counts as one separator, so the empty argument vanishes and "e", the fifth
// field, is dropped. A tab does not separate: "a\tim" stays one field and "3" becomes the keyword.
// The argument "a b" splits, which makes "b" the keyword.
TEST(TakeCommandLineTest, SplitsTheFourFieldsAndUpperCasesOnlyTheKeyword) {
  struct {
    std::vector<std::string> args;
    CommandLine fields;
  } cases[] = {
      {{}, {"", "", "", ""}},
      {{"IM"}, {"IM", "", "", ""}},
      {{"out", "fdml", "3", "sfx"}, {"out", "FDML", "3", "sfx"}},
      {{"Out", "Im"}, {"Out", "IM", "", ""}},
      {{"  a  ", " b", "", "c", "d", "e"}, {"a", "B", "c", "d"}},
      {{"a\tim", "3"}, {"a\tim", "3", "", ""}},
      {{"a b", "c"}, {"a", "B", "c", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CommandLine got = Take(c.args);
    EXPECT_EQ(got.output_directory, c.fields.output_directory);
    EXPECT_EQ(got.mailer_keyword, c.fields.mailer_keyword);
    EXPECT_EQ(got.rate_mode, c.fields.rate_mode);
    EXPECT_EQ(got.suffix, c.fields.suffix);
  }
}

TEST(TakeCommandLineTest, TheCommandTextHoldsUpTo32750Bytes) {
  // The arguments and the blanks between them make the command text.
  const std::string directory(kMaxTextLength - 5, 'd');
  // Declared outside the lambda so that the fields can be checked after CaptureRun returns. " IM
  // 3" adds 5 bytes to the directory, which fills the limit exactly.
  CommandLine longest;
  auto fits = CaptureRun([&] { longest = Take({directory, "IM", "3"}); });
  EXPECT_EQ(fits.status, testing::kDidNotEnd);
  EXPECT_EQ(longest.output_directory, directory);
  EXPECT_EQ(longest.rate_mode, "3");

  // "34" is one byte longer than "3", which takes the joined text just past the limit.
  auto too_long = CaptureRun([&] { Take({directory, "IM", "34"}); });
  EXPECT_EQ(too_long.status, 15);
  EXPECT_EQ(too_long.console,
            Report(15, 101,
                   "joining the arguments into the command text: longer "
                   "than 32,750 bytes"));
}

TEST(DispatchTest, TheUpperCasedKeywordPicksTheProfile) {
  for (const MailerProfile& profile : kMailerProfiles) {
    for (const std::string& keyword :
         {testing::LowerCase(profile.keyword),
          testing::MixedCase(profile.keyword), std::string(profile.keyword)}) {
      SCOPED_TRACE(keyword);
      // Compares addresses: the lookup must return the table's own entry, not an equal one.
      EXPECT_EQ(FindMailerProfile(Take({".", keyword, "3"}).mailer_keyword),
                &profile);
    }
  }
  // The empty keyword does not reach the lookup as such: ".", "" and "3" join to ".  3", so "3"
  // moves up and is looked up instead.
  for (std::string keyword : {"imx", "i", "fdm", ""}) {
    SCOPED_TRACE(keyword);
    EXPECT_EQ(FindMailerProfile(Take({".", keyword, "3"}).mailer_keyword),
              nullptr);
  }
}

// Counts the listings of the current directory.
int g_listings_here = 0;
int CountListingsHere(int dirfd, const char* path, int flags, unsigned mode) {
  // An O_PATH descriptor cannot be used to read a directory's entries, so such opens are not
  // counted.
  if (dirfd == AT_FDCWD && std::string(path) == "." &&
      (flags & O_DIRECTORY) != 0 && (flags & O_PATH) == 0) {
    ++g_listings_here;
  }
  return openat(dirfd, path, flags, static_cast<mode_t>(mode));
}

TEST(RunMainProgramTest, TheCurrentDirectoryIsListedOnceForHandOffAndBatch) {
  TempDir dir;
  ScopedWorkingDirectory cwd(dir.path());
  WriteFile(dir / "dobbs.bat", "x 2400 y 7 /\r\n");
  mkdir((dir / "out").c_str(), 0755);
  // However OUTDIR begins with the current directory.
  for (const char* outdir : {"out", "./out", ".\\out"}) {
    SCOPED_TRACE(outdir);
    host::SystemCalls saved = host::SystemCallsForTesting();
    host::SystemCallsForTesting().openat = CountListingsHere;
    g_listings_here = 0;
    const char* argv[] = {"ziri", outdir, "IM", "3"};
    // RunMainProgram never returns, but CaptureRun does, so the saved calls can be put back before
    // the checks.
    auto outcome = CaptureRun([&] { RunMainProgram(4, argv); });
    host::SystemCallsForTesting() = saved;
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    // The first 30 bytes are "@ECHO OFF" with its line end (11) and the launch line with its own
    // (19).
    EXPECT_EQ(ReadFile(dir / "out/ZIRI.BAT").value_or("").substr(0, 30),
              "@ECHO OFF\r\nWILDCAT /B 2400 7\r\n");
    EXPECT_EQ(g_listings_here, 1);
  }
}

}  // namespace
}  // namespace ziri
