// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The command line end to end: which keywords reach a handler, and what
// every other command line answers on the console.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "handoff/mailer.h"
#include "tests/support/end_to_end.h"
#include "tests/support/letter_case.h"

namespace ziri {
namespace {

constexpr char kNoMailer[] =
    "No valid mailer specified\n"
    "Try 'ziri --help'.\n";

TEST(CommandLineTest, UnrecognisedKeywordsGetTheMessageAndStatus2) {
  TempDir dir;  // Empty: nothing may be read or written here.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"IM"},  // The only field is the output directory.
      {".", "IMX", "3"},
      {".", "I", "3"},
      {".", "FDM", "3"},
      {".\tIM", "3"},  // A tab joins two fields: the keyword is 3.
      {"", "", ""},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto run = RunZiri(args, {.working_directory = dir.path()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, kNoMailer);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(dir.Entries().empty());
  }
}

// What a run shows when the handler finds no hand-off file.
std::string NoHandoff(int location, const std::string& keyword,
                      const std::string& name) {
  return Report(53, location,
                keyword + ": opening the hand-off file (" + name +
                    "): " + strerror(ENOENT));
}

TEST(CommandLineTest, KeywordsInAnyCaseReachTheirHandler) {
  // With no hand-off file a handler stops at its open: the location tells
  // which handler ran.
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  std::vector<Case> cases = {
      {{".", "Im"}, NoHandoff(202, "IM", "DOBBS.BAT")},
      {{"  .  ", "  IM  ", "3", "", "x", "y", "extra"},
       NoHandoff(202, "IM", "DOBBS.BAT")},
  };
  for (const MailerProfile& profile : kMailerProfiles) {
    const std::string keyword(profile.keyword);
    const int open = static_cast<int>(profile.steps.open);
    const std::string suffixed =
        profile.suffix_in_handoff_name ? "DOBBS2.BAT" : "DOBBS.BAT";
    cases.push_back({{".", testing::LowerCase(keyword), "3"},
                     NoHandoff(open, keyword, "DOBBS.BAT")});
    cases.push_back({{".", testing::MixedCase(keyword), "4", "2"},
                     NoHandoff(open, keyword, suffixed)});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto run = RunZiri(c.args, {.working_directory = dir.path()});
    EXPECT_EQ(run.status, 53);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

// How many lines of `text` begin with `prefix`.
int LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    count += line.starts_with(prefix);
  }
  return count;
}

TEST(CommandLineTest, HelpAndVersionAloneGoToStandardOutput) {
  constexpr char kUsage[] = "ziri OUTDIR KEYWORD [RATEMODE [SUFFIX]]";
  for (std::string flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    auto run = RunZiri({flag});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with(std::string("Usage: ") + kUsage + "\n"))
        << run.out;
    // One line for each argument.
    for (std::string argument : {"OUTDIR", "KEYWORD", "RATEMODE", "SUFFIX"}) {
      EXPECT_EQ(LinesStartingWith(run.out, "  " + argument + " "), 1)
          << argument;
    }
    // The keywords in the order they are tried.
    EXPECT_NE(run.out.find(
                  "\n  KEYWORD   IM, FDNC, FDSW or FDML, in any letter case\n"),
              std::string::npos);
    EXPECT_EQ(run.err, "");
  }
  // The README shows the same usage as its own line.
  std::optional<std::string> readme = ReadFile(ZIRI_README);
  ASSERT_TRUE(readme.has_value()) << ZIRI_README;
  EXPECT_EQ(LinesStartingWith(*readme, kUsage), 1);
  auto version = RunZiri({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("ziri ", 0), 0u);
  // Anywhere else a flag is just a field: here the output directory.
  auto not_alone = RunZiri({"--help", "x"});
  EXPECT_EQ(not_alone.status, 2);
  EXPECT_EQ(not_alone.err, kNoMailer);
}

}  // namespace
}  // namespace ziri
