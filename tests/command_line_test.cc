// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The command line end to end: which keywords reach a handler, and what
// every other command line answers on the console.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// What a run without a valid keyword shows: the two lines of old with
// `notes` between them.
std::string NoMailer(const std::string& notes) {
  return "No valid mailer specified\n" + notes + "Try 'ziri --help'.\n";
}

// Where no keyword was given, the usage line stands in its place.
constexpr char kNoKeyword[] =
    "Usage: ziri OUTDIR KEYWORD [RATEMODE [SUFFIX]]\n";

// A keyword given as OUTDIR, `shown` as typed.
std::string KeywordFirst(const std::string& shown) {
  return "ziri: '" + shown +
         "', given first, is a mailer keyword: OUTDIR comes first, then "
         "KEYWORD\n";
}

std::string UnknownKeyword(const std::string& shown) {
  return "ziri: unknown mailer keyword '" + shown + "' (" +
         std::string(MailerKeywordList()) + ")\n";
}

std::string TakenAsOutdir(const std::string& shown) {
  return "ziri: '" + shown +
         "' was taken as OUTDIR; the only options are --help, -h and "
         "--version\n";
}

// Runs ziri with `args` in `dir`: no valid keyword, status 2.
void ExpectNoMailer(const TempDir& dir, const std::vector<std::string>& args,
                    const std::string& notes) {
  SCOPED_TRACE(::testing::PrintToString(args));
  auto run = RunZiri(args, {.working_directory = dir.path()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, NoMailer(notes));
  EXPECT_EQ(run.out, "");
}

TEST(CommandLineTest, UnrecognisedKeywordsGetTheMessageAndStatus2) {
  TempDir dir;  // Empty: nothing may be read or written here.
  struct {
    std::vector<std::string> args;
    std::string notes;  // Between the message and the pointer to --help.
  } cases[] = {
      {{}, kNoKeyword},
      // The only field is the output directory.
      {{"IM"}, kNoKeyword + KeywordFirst("IM")},
      // The order swapped.
      {{"IM", "out"}, UnknownKeyword("out") + KeywordFirst("IM")},
      {{"fdMl", "out", "3"}, UnknownKeyword("out") + KeywordFirst("fdMl")},
      {{"IMX", "out"}, UnknownKeyword("out")},
      {{".", "IMX", "3"}, UnknownKeyword("IMX")},
      {{".", "I", "3"}, UnknownKeyword("I")},
      {{".", "fdm", "3"}, UnknownKeyword("fdm")},  // As typed.
      {{".\tIM", "3"}, UnknownKeyword("3")},       // A tab joins two fields.
      {{"", "", ""}, kNoKeyword},  // Nothing moved: no field after them.
      // Escaped as a name in a cause line is, and cut at 200 bytes.
      {{".", "I\x1bM\n\x7f\r"}, UnknownKeyword("I\\x1bM\\n\\x7f\\r")},
      {{".", std::string(300, 'K')}, UnknownKeyword(std::string(200, 'K'))},
  };
  for (const auto& c : cases) {
    ExpectNoMailer(dir, c.args, c.notes);
    EXPECT_TRUE(dir.Entries().empty());
  }
}

// The lines of `text`, each without its newline.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The hint after a field that an argument with a blank in it became.
constexpr char kJoinedAndSplit[] =
    " (arguments are joined and split at blanks)";
constexpr char kNameTheDirectory[] =
    "; name the directory without blanks, for instance through a symbolic "
    "link\n";

TEST(CommandLineTest, TheArgumentThatChangedTheFieldsIsNamedOnce) {
  // The fields are split at blanks as they always were: a run that finds
  // no valid keyword names the argument that moved them.
  TempDir dir;
  mkdir((dir / "out dir").c_str(), 0755);
  const std::string many_blanks = [] {
    std::string fields;
    for (int i = 0; i < 300; ++i) fields += "a ";
    return fields;
  }();
  struct {
    std::vector<std::string> args;
    std::string notes;
  } cases[] = {
      {{"out dir", "IM", "3"},
       UnknownKeyword("dir") +
           "ziri: argument 1, 'out dir', became the fields "
           "'out' and 'dir'" +
           kJoinedAndSplit + kNameTheDirectory},
      {{"a b  c", "IM"},
       UnknownKeyword("b") +
           "ziri: argument 1, 'a b  c', became the fields 'a', 'b' and 'c'" +
           kJoinedAndSplit + kNameTheDirectory},
      {{"out", "I M"},
       UnknownKeyword("I") +
           "ziri: argument 2, 'I M', became the fields 'I' and 'M'" +
           kJoinedAndSplit + "; give the keyword without blanks\n"},
      {{"", "IM", "3"},
       UnknownKeyword("3") +
           "ziri: argument 1 is empty, so the fields after it moved left\n"},
      {{"out", "  ", "xx"},
       UnknownKeyword("xx") +
           "ziri: argument 2, '  ', holds only blanks, so the fields after it "
           "moved left\n"},
      {{"out", "\x1b b"},
       UnknownKeyword("\\x1b") +
           "ziri: argument 2, '\\x1b b', became the fields '\\x1b' and 'b'" +
           kJoinedAndSplit + "; give the keyword without blanks\n"},
      // Blanks around a field move nothing.
      {{" out ", " xx "}, UnknownKeyword("xx")},
      // An OUTDIR that begins with "-" looks like an option.
      {{"-V"}, kNoKeyword + TakenAsOutdir("-V")},
      {{"--", "out", "IM", "3"}, UnknownKeyword("out") + TakenAsOutdir("--")},
      {{"--help", "x"},
       UnknownKeyword("x") +
           "ziri: '--help' was taken as OUTDIR; the only options are --help, "
           "-h and --version, each given alone\n"},
      {{"", "-V"},
       kNoKeyword +
           std::string("ziri: argument 1 is empty, so the fields after it "
                       "moved left\n") +
           TakenAsOutdir("-V")},
  };
  for (const auto& c : cases) ExpectNoMailer(dir, c.args, c.notes);

  // A line longer than a cause line may be is cut as one is: the line end
  // takes its last byte.
  auto long_line =
      RunZiri({".", many_blanks}, {.working_directory = dir.path()});
  EXPECT_EQ(long_line.status, 2);
  const std::vector<std::string> lines = LinesOf(long_line.err);
  ASSERT_EQ(lines.size(), 4u) << long_line.err;
  EXPECT_EQ(lines[1] + "\n", UnknownKeyword("a"));
  EXPECT_TRUE(lines[2].starts_with("ziri: argument 2, '" +
                                   many_blanks.substr(0, 200) +
                                   "', became the fields 'a', 'a', "))
      << lines[2];
  EXPECT_EQ(lines[2].size() + 1, 1024u);
  EXPECT_EQ(lines[3], "Try 'ziri --help'.");
}

TEST(CommandLineTest, AnErrorStopNamesTheArgumentAfterItsCauseLine) {
  // The batch's directory is missing: error 76 at the open, its cause line,
  // then the line about the arguments, and no pointer to --help.
  TempDir dir;
  WriteFile(dir / "dobbs.bat", "BBS 14400 60 1 /ARQ\r\n");
  struct {
    std::vector<std::string> args;
    std::string note;  // The line after the cause line; empty for none.
  } cases[] = {
      {{"missing IM", "3"},
       std::string("ziri: argument 1, 'missing IM', became the fields "
                   "'missing' and 'IM'") +
           kJoinedAndSplit + kNameTheDirectory},
      {{"", "missing", "IM", "3"},
       "ziri: argument 1 is empty, so the fields after it moved left\n"},
      {{"missing", "IM", "", "2"},
       "ziri: argument 3 is empty, so the fields after it moved left\n"},
      {{"missing", "IM", "3", "a b"},
       std::string("ziri: argument 4, 'a b', became the fields 'a' and 'b'") +
           kJoinedAndSplit + "; give the suffix without blanks\n"},
      {{"-V", "IM", "3"}, TakenAsOutdir("-V")},
      // Nothing moved: the cause line is the last.
      {{"missing", "IM", "3", ""}, ""},
      {{"missing", "IM", "3", "1", "x y"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto run = RunZiri(c.args, {.working_directory = dir.path()});
    EXPECT_EQ(run.status, 76);
    const std::vector<std::string> lines = LinesOf(run.err);
    ASSERT_EQ(lines.size(), c.note.empty() ? 3u : 4u) << run.err;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Error 76 at pgm-ctr: 602");
    EXPECT_TRUE(
        lines[2].starts_with("ziri: opening the launch batch for "
                             "writing ("))
        << lines[2];
    if (!c.note.empty()) {
      EXPECT_EQ(lines[3] + "\n", c.note);
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"dobbs.bat"});
  }
}

// The warning of a rate mode that maps nothing, `shown` as typed.
std::string RateModeMapsNothing(const std::string& shown) {
  return "ziri: warning: the rate mode is '" + shown +
         "', so the connect rate is passed on as read (only 3 maps it)\n";
}

TEST(CommandLineTest, ARunThatWritesItsBatchWarnsOnlyOfFieldsNotAsGiven) {
  TempDir dir;
  WriteFile(dir / "dobbs.bat", "BBS 14400 60 1 /ARQ\r\n");
  mkdir((dir / "out").c_str(), 0755);
  mkdir((dir / "-d").c_str(), 0755);
  const std::string moved =
      "ziri: warning: argument 3 is empty, so the fields after it moved "
      "left: rate mode '2', batch ZIRI.BAT\n" +
      RateModeMapsNothing("2");
  struct {
    std::vector<std::string> args;
    std::string batch;  // In out/, or -d/ for an OUTDIR of -d.
    std::string err;
  } cases[] = {
      // The fields formed as the command text always was: nothing to say.
      {{"out", "IM 3"}, "ZIRI.BAT", ""},
      {{"out", "IM", "3", ""}, "ZIRI.BAT", ""},
      {{"", "out", "IM"}, "ZIRI.BAT", ""},
      {{" out", "IM", "3 "}, "ZIRI.BAT", ""},
      {{"-d", "IM", "3"}, "ZIRI.BAT", ""},
      {{"out", "IM", "4"}, "ZIRI.BAT", ""},
      {{"out", "IM"}, "ZIRI.BAT", ""},
      // Fields past the fourth, left out.
      {{"out", "IM", "3", "1", "extra", "more"},
       "ZIRI1.BAT",
       "ziri: warning: 'extra more' was left out (four fields at most: OUTDIR "
       "KEYWORD RATEMODE SUFFIX): rate mode '3', batch ZIRI1.BAT\n"},
      {{"out", "IM", "3", "1", "x y"},
       "ZIRI1.BAT",
       "ziri: warning: 'x y' was left out (four fields at most: OUTDIR "
       "KEYWORD RATEMODE SUFFIX): rate mode '3', batch ZIRI1.BAT\n"},
      {{"out", "IM", "3", "1", " x  y ", "\x1bz"},
       "ZIRI1.BAT",
       "ziri: warning: 'x y \\x1bz' was left out (four fields at most: "
       "OUTDIR KEYWORD RATEMODE SUFFIX): rate mode '3', batch ZIRI1.BAT\n"},
      // A rate mode that is neither 3 nor 4 maps nothing.
      {{"out", "IM", "abc"}, "ZIRI.BAT", RateModeMapsNothing("abc")},
      {{"out", "IM", "03"}, "ZIRI.BAT", RateModeMapsNothing("03")},
      // An empty argument moved a later one into the rate mode or suffix.
      {{"out", "IM", "", "2"}, "ZIRI.BAT", moved},
      {{"", "out", "IM", "3", "1"},
       "ZIRI1.BAT",
       "ziri: warning: argument 1 is empty, so the fields after it moved "
       "left: rate mode '3', batch ZIRI1.BAT\n"},
      {{"out", "", "IM", "3", "1", "x"},
       "ZIRI1.BAT",
       "ziri: warning: argument 2 is empty, so the fields after it moved "
       "left: rate mode '3', batch ZIRI1.BAT\n"
       "ziri: warning: 'x' was left out (four fields at most: OUTDIR KEYWORD "
       "RATEMODE SUFFIX): rate mode '3', batch ZIRI1.BAT\n"},
      {{"out", " ", "IM", "3"},
       "ZIRI.BAT",
       "ziri: warning: argument 2, ' ', holds only blanks, so the fields after "
       "it moved left: rate mode '3', batch ZIRI.BAT\n"},
      {{"out", "IM", "", "3 q"},
       "ZIRIQ.BAT",
       "ziri: warning: argument 3 is empty, so the fields after it moved "
       "left: rate mode '3', batch ZIRIQ.BAT\n"},
      // Fields past the fourth dropped after a split argument.
      {{"out", "IM", "3", "a b"},
       "ZIRIA.BAT",
       std::string("ziri: warning: argument 4, 'a b', became the fields 'a' "
                   "and 'b'") +
           kJoinedAndSplit +
           ", so the fields from 'b' on were dropped: rate mode '3', batch "
           "ZIRIA.BAT\n"},
      {{"out", "IM 3 a\x1b b"},
       "ZIRIA\x1b.BAT",
       std::string("ziri: warning: argument 2, 'IM 3 a\\x1b b', became the "
                   "fields 'IM', '3', 'a\\x1b' and 'b'") +
           kJoinedAndSplit +
           ", so the fields from 'b' on were dropped: rate mode '3', batch "
           "ZIRIA\\x1b.BAT\n"},
      // The batch is named as the file-name rules make it: a to z
      // upper-cased, a code-page letter (0x81, u umlaut) kept as given.
      {{"out", "IM", "3", "a\x81", "x"},
       "ZIRIA\x81.BAT",
       "ziri: warning: 'x' was left out (four fields at most: OUTDIR KEYWORD "
       "RATEMODE SUFFIX): rate mode '3', batch ZIRIA\\x81.BAT\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const std::string out = c.args[0] == "-d" ? "-d" : "out";
    auto run = RunZiri(c.args, {.working_directory = dir.path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(dir.Entries(out), std::vector<std::string>{c.batch});
    std::remove((dir / (out + "/" + c.batch)).c_str());
  }

  // The connect rate's warning comes after the argument's.
  WriteFile(dir / "dobbs.bat", "BBS\r\n");
  auto both =
      RunZiri({"out", "IM", "", "2"}, {.working_directory = dir.path()});
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.err,
            moved +
                "ziri: warning: the hand-off line has no connect rate (no "
                "field 2)\n");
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
      {{".", "Im"}, NoHandoff(202, "IM", "dobbs.bat in " + dir.path())},
      {{"  .  ", "  IM  ", "3", "", "x", "y", "extra"},
       NoHandoff(202, "IM", "dobbs.bat in " + dir.path()) +
           "ziri: argument 4 is empty, so the fields after it moved left\n"},
  };
  for (const MailerProfile& profile : kMailerProfiles) {
    const std::string keyword(profile.keyword);
    const int open = static_cast<int>(profile.steps.open);
    // The hand-off file as the manual spells it, and where it was looked
    // for.
    const std::string in = " in " + dir.path();
    const std::string suffixed =
        (profile.suffix_in_handoff_name ? "dobbs2.bat" : "dobbs.bat") + in;
    cases.push_back({{".", testing::LowerCase(keyword), "3"},
                     NoHandoff(open, keyword, "dobbs.bat" + in)});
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

TEST(CommandLineTest, ANameLookedUpIsShownWithSlashesOneRefusedAsComposed) {
  // The batch's name in the line after the report: "/" between the
  // components of a name looked up on this host, found or not; "\\" where
  // it was refused before any lookup.
  TempDir dir;
  WriteFile(dir / "dobbs.bat", "x 2400 y 7 /\r\n");
  WriteFile(dir / "afile", "");
  mkdir((dir / "ro").c_str(), 0555);
  mkdir((dir / "locked").c_str(), 0444);
  mkdir((dir / "hidden").c_str(), 0111);
  mkdir((dir / "dangling").c_str(), 0755);
  ASSERT_EQ(symlink("/nonexistent/x", (dir / "dangling/ZIRI.BAT").c_str()), 0);
  struct {
    std::string outdir;
    long user;
    int status;
    std::string shown;
    std::string cause;
  } const rows[] = {
      // The first directory missing on the way, by itself or as a link's
      // target; below a directory we may not search, or search but not
      // list (where another spelling may be there), the system's message.
      {"missing", -1, 76, "missing/ZIRI.BAT",
       "'missing' does not exist (ziri makes no directories)"},
      {"nosuch/deeper", -1, 76, "nosuch/deeper/ZIRI.BAT",
       "'nosuch' does not exist (ziri makes no directories)"},
      {"ro/nosuch", -1, 76, "ro/nosuch/ZIRI.BAT",
       "'ro/nosuch' does not exist (ziri makes no directories)"},
      {"dangling", -1, 76, "dangling/ZIRI.BAT",
       "a symbolic link to '/nonexistent/x', which does not exist "
       "('/nonexistent' is missing)"},
      {"locked/nosuch", 60001, 75, "locked/nosuch/ZIRI.BAT", strerror(EACCES)},
      {"hidden/nosuch", 60001, 75, "hidden/nosuch/ZIRI.BAT", strerror(EACCES)},
      {"afile/sub", -1, 76, "afile/sub/ZIRI.BAT", strerror(ENOTDIR)},
      {"ro", 60001, 75, "ro/ZIRI.BAT", strerror(EACCES)},
      {"C:\\BBS", -1, 68, "C:\\BBS\\ZIRI.BAT",
       "a drive letter; give the Linux directory that the emulator mounts "
       "as C:"},
      // A drive letter: the separator first typed, throughout.
      {"c:/bbs", -1, 68, "c:/bbs/ZIRI.BAT",
       "a drive letter; give the Linux directory that the emulator mounts "
       "as C:"},
      {"d:\\bbs/x", -1, 68, "d:\\bbs\\x\\ZIRI.BAT",
       "a drive letter; give the Linux directory that the emulator mounts "
       "as D:"},
      {"out*", -1, 64, "out*\\ZIRI.BAT", "a name with * or ?"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.outdir);
    // Root writes anywhere: it runs as another user where that matters.
    chmod(dir.path().c_str(), 0755);
    const long user = geteuid() == 0 ? row.user : -1;
    auto run = RunZiri({row.outdir, "IM", "3"},
                       {.working_directory = dir.path(), .user = user});
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.err, Report(row.status, 602,
                              "opening the launch batch for writing (" +
                                  row.shown + "): " + row.cause));
  }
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
    EXPECT_NE(run.out.find("\n  KEYWORD   " + std::string(MailerKeywordList()) +
                           ", in any letter case\n"),
              std::string::npos);
    EXPECT_EQ(run.err, "");
  }
  // The README shows the same usage as its own line.
  std::optional<std::string> readme = ReadFile(ZIRI_README);
  ASSERT_TRUE(readme.has_value()) << ZIRI_README;
  EXPECT_EQ(LinesStartingWith(*readme, kUsage), 1);
  auto version = RunZiri({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out,
            "ziri " ZIRI_VERSION
            "\n"
            "Copyright (C) 2026 the ziri developers\n"
            "License: MIT (Expat).\n"
            "This is free software: you are free to change and redistribute "
            "it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
  EXPECT_EQ(version.err, "");
  // Anywhere else a flag is just a field: here the output directory.
  auto not_alone = RunZiri({"-h", "x"});
  EXPECT_EQ(not_alone.status, 2);
  EXPECT_EQ(not_alone.err,
            NoMailer(UnknownKeyword("x") +
                     "ziri: '-h' was taken as OUTDIR; the only options are "
                     "--help, -h and --version, each given alone\n"));
}

}  // namespace
}  // namespace ziri
