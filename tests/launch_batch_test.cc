// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The whole job end to end: hand-off line in, exact launch batch out, for
// every mailer kind and the rate modes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "handoff/mailer.h"
#include "tests/support/end_to_end.h"

namespace ziri {
namespace {

std::string Batch(const std::string& launch_line) {
  return "@ECHO OFF\r\n" + launch_line +
         "\r\n"
         "REM  ===================================== \r\n"
         "REM    WILDCAT launch batch made by ZIRI   \r\n"
         "REM    ZIRI - mailer hand-off translator   \r\n"
         "REM  ===================================== \r\n";
}

struct Job {
  std::string keyword;
  std::string rate_mode;
  std::string handoff;  // Bytes of dobbs.bat.
  std::string launch_line;
  std::string err = "";  // A warning after the batch is closed.
};

// The warnings of a hand-off line whose connect rate (field 2) is missing
// or does not begin with a digit: the batch is written all the same.
const std::string kNoRate =
    "ziri: warning: the hand-off line has no connect rate (no field 2)\n";
std::string NotANumber(const std::string& rate) {
  return "ziri: warning: the connect rate (field 2 of the hand-off line) is '" +
         rate + "', not a number\n";
}
// One the grammar reads as another number than it shows; `how` after it.
std::string ReadAs(const std::string& rate, const std::string& value,
                   const std::string& how = "") {
  return "ziri: warning: the connect rate (field 2 of the hand-off line) is '" +
         rate + "', read as " + value + how + "\n";
}
const std::string kStopsAtComma = " (a number stops at a comma)";

// The warning of field `field`, `shown`, that the batch carries, holding
// `byte`: what the DOS shell makes of it.
std::string ShellActsOn(int field, const std::string& shown,
                        const std::string& byte, const std::string& meaning) {
  return "ziri: warning: field " + std::to_string(field) +
         " of the hand-off line, '" + shown + "', holds '" + byte + "'" +
         meaning + "; the hand-off file decides what the batch runs\n";
}
const std::string kPipe =
    ", which the DOS shell running the batch takes as a pipe";
const std::string kRedirection =
    ", which the DOS shell running the batch takes as a redirection";
const std::string kVariable =
    ", which the DOS shell running the batch takes as the start of a variable";
const std::string kControl = ", a control byte that the batch carries raw";

void ExpectJob(const Job& job) {
  SCOPED_TRACE(job.keyword + " " + job.rate_mode + " [" + job.handoff + "]");
  TempDir dir;
  WriteFile(dir / "dobbs.bat", job.handoff);
  auto run = RunZiri({dir.path(), job.keyword, job.rate_mode},
                     {.working_directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, job.err);
  EXPECT_EQ(run.out, "");
  auto batch = ReadFile(dir / "ZIRI.BAT");
  ASSERT_TRUE(batch.has_value());
  EXPECT_EQ(*batch, Batch(job.launch_line));
  EXPECT_EQ(batch->size(), job.launch_line.size() + 193);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"ZIRI.BAT", "dobbs.bat"}));
}

TEST(LaunchBatchTest, EachProfileInPlainAndMnpForm) {
  const Job jobs[] = {
      {"IM", "4", "x 9600 y 7 /\r\n", "WILDCAT /B 9600 7"},
      {"IM", "4", "x 9600 y 7 /None\r\n", "WILDCAT /B 9600 7"},
      {"IM", "4", "x 9600 y 7 z\r\n", "WILDCAT /B 9600MNP 7"},
      {"IM", "4", "x 9600 y 7 /NONE\r\n", "WILDCAT /B 9600MNP 7"},
      {"IM", "4", "x 9600 y 7\r\n", "WILDCAT /B 9600MNP 7"},
      {"IM", "4", "x 9600 y 7 / z\r\n", "WILDCAT /B 9600 7"},
      {"FDNC", "4", "x 2400 y 7\r\n", "WILDCAT /B 2400 7"},
      {"FDNC", "4", "x 2400 y 7 /ARQ\r\n", "WILDCAT /B 2400MNP 7"},
      {"FDNC", "4", "x 2400 y 7 /ARQ extra\r\n", "WILDCAT /B 2400MNP 7"},
      {"FDSW", "4", "x 2400 y 7 z /NONE\r\n", "WILDCAT /B 2400 7"},
      {"FDSW", "4", "x 2400 y 7 z /None\r\n", "WILDCAT /B 2400MNP 7"},
      {"FDSW", "4", "x 2400 y 7 z\r\n", "WILDCAT /B 2400MNP 7"},
      {"FDSW", "4", "x 2400 y 7 z /ARQ/V42BIS\r\n", "WILDCAT /B 2400MNP 7"},
      {"FDML", "4", "x 2400 y 7 z /NONE\r\n", "WILDCAT /B 2400 7"},
      {"FDML", "4", "x 2400 y 7 z /None\r\n", "WILDCAT /B 2400MNP 7"},
      {"FDML", "4", "x 2400 y 7 z\r\n", "WILDCAT /B 2400MNP 7"},
      {"FDSW", "4", "x 2400 y 7 /NONE z\r\n", "WILDCAT /B 2400MNP 7"},
  };
  for (const auto& job : jobs) ExpectJob(job);
}

TEST(LaunchBatchTest, LineShapes) {
  const Job jobs[] = {
      {"IM", "3", "\r\n", "WILDCAT /B MNP ", kNoRate},
      {"FDNC", "3", "\r\n", "WILDCAT /B  ", kNoRate},
      {"FDSW", "3", "\r\nx 2400 y 7 z /NONE\r\n", "WILDCAT /B MNP ", kNoRate},
      {"IM", "4", "   x   9600  y 7   /   \r\n", "WILDCAT /B 9600 7"},
      {"IM", "4", "x 96\t00 y 7\t8 /\r\n", "WILDCAT /B 96\t00 7\t8",
       ShellActsOn(2, "96\\t00", "\\t", kControl) +
           ShellActsOn(4, "7\\t8", "\\t", kControl)},
      {"IM", "4", "x 9600 y 7 /\r\nsecond line\r\n", "WILDCAT /B 9600 7"},
      {"IM", "4", "x 9600 y 7 /", "WILDCAT /B 9600 7"},
      {"IM", "4", "x 9600 y 7 /\x1Atrailer", "WILDCAT /B 9600 7"},
      // A lone LF ends the line as CR LF does.
      {"IM", "4", "x 9600\n y 7 /\r\n", "WILDCAT /B 9600MNP "},
      {"FDNC", "3", "BBS 9600 1 5\n", "WILDCAT /B 9600 5"},
      {"IM", "4", "x 9600 y 7 /None\n", "WILDCAT /B 9600 7"},
  };
  for (const auto& job : jobs) ExpectJob(job);
}

TEST(LaunchBatchTest, RateMode3NormalisesTheRate) {
  struct {
    std::string rate;
    std::string becomes;
    std::string err = "";
  } rates[] = {
      {"7200", "9600"},
      {"12000", "14400"},
      {"16800", "19200"},
      {"19200", "19200"},
      {"19201", "38400"},
      {"19200.5", "38400"},
      {"1E5", "38400"},
      {"7200.0", "7200.0"},
      {"76800", "38400"},
      {"14400/ARQ", "14400/ARQ"},
      {"abc", "abc", NotANumber("abc")},
      {"-57600", "-57600", ReadAs("-57600", "-57600")},
      // The grammar's number stops at a comma: "12,000" is 12.
      {"14,400", "14,400", ReadAs("14,400", "14", kStopsAtComma)},
      {"12,000", "12,000", ReadAs("12,000", "12", kStopsAtComma)},
      {"14400,", "14400,"},
      {"14,4x", "14,4x", ReadAs("14,4x", "14", kStopsAtComma)},
      // A number that does not begin with a digit.
      {"&H7FFF", "38400", ReadAs("&H7FFF", "32767")},
      {"&h10", "&h10", ReadAs("&h10", "16")},
      {".5", ".5", ReadAs(".5", "0.5")},
      {"&HFFFF", "&HFFFF", ReadAs("&HFFFF", "-1")},  // Signed 16 bits.
      {"+1E30", "38400", ReadAs("+1E30", "1E30")},
      // The widest whole numbers shown in digits.
      {"+1E17", "38400", ReadAs("+1E17", "100000000000000000")},
      {"+999999999999999999", "38400",
       ReadAs("+999999999999999999", "999999999999999999")},
      {"+0.1234567", "+0.1234567", ReadAs("+0.1234567", "0.123457")},
      {"&H", "&H", NotANumber("&H")},
      {"&8", "&8", NotANumber("&8")},
      {"&H\x10", "&H\x10",
       NotANumber("&H\\x10") + ShellActsOn(2, "&H\\x10", "\\x10", kControl)},
      {"-x", "-x", NotANumber("-x")},
  };
  for (const auto& r : rates) {
    ExpectJob({"IM", "3", "x " + r.rate + " y 7 /\r\n",
               "WILDCAT /B " + r.becomes + " 7", r.err});
    ExpectJob({"IM", "4", "x " + r.rate + " y 7 /\r\n",
               "WILDCAT /B " + r.rate + " 7", r.err});
  }
  ExpectJob({"IM", "3", "x\r\n", "WILDCAT /B MNP ", kNoRate});  // Empty rate.
  // Only 3 maps the rate; any other mode but 4 or none is warned of.
  for (std::string mode : {"03", "3.0", ""}) {
    ExpectJob({"IM", mode, "x 7200 y 7 /\r\n", "WILDCAT /B 7200 7",
               mode.empty() ? ""
                            : "ziri: warning: the rate mode is '" + mode +
                                  "', so the connect rate is passed on as "
                                  "read (only 3 maps it)\n"});
  }
}

// Up to 18 significant digits count, compared exactly, on every machine:
// a 32-bit ARM long double is a plain double, which would take the first
// five for 19200 itself.
TEST(LaunchBatchTest, RateMode3ComparesEighteenDigitsExactly) {
  struct {
    std::string rate;
    std::string becomes;
  } rates[] = {
      {"19200.0000000000001", "38400"},  // 18 significant digits.
      {"0000000000000000000019200.0000000000001", "38400"},
      {"0.0000192000000000000001E9", "38400"},
      {"192000000000000001E-13", "38400"},
      {"19200.000000000001", "38400"},                   // 17.
      {"19200.00000000000001", "19200.00000000000001"},  // 19: only 18 count.
      {"19199.9999999999999", "19199.9999999999999"},
  };
  for (const auto& r : rates) {
    ExpectJob({"IM", "3", "x " + r.rate + " y 3 /V42\r\n",
               "WILDCAT /B " + r.becomes + "MNP 3"});
  }
}

// A hand-off file past 2^31 and 2^32 bytes (sparse): only its first line
// is read, with 64-bit offsets on a 32-bit system too.
TEST(LaunchBatchTest, AHandOffFileOfThreeGibibytesIsRead) {
  TempDir dir;
  WriteFile(dir / "dobbs.bat", "x 14400 y 3 /ARQ\r\n");
  constexpr off_t kThreeGibibytes = off_t{3} << 30;
  if (truncate((dir / "dobbs.bat").c_str(), kThreeGibibytes) != 0) {
    GTEST_SKIP() << "no 3 GiB sparse file here: " << strerror(errno);
  }
  auto run =
      RunZiri({dir.path(), "IM", "3"}, {.working_directory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(dir / "ZIRI.BAT"), Batch("WILDCAT /B 14400MNP 3"));
}

TEST(LaunchBatchTest, ARateThatIsNoNumberIsWarnedOfAfterTheBatch) {
  // Field 2 as read, before any mapping: a batch that starts the board with
  // no rate is still written (callers rely on status 0), and said so.
  const std::string escape_first = "\x1b[2J" + std::string(300, 'r');
  const Job jobs[] = {
      {"IM", "3", "BBS\r\n", "WILDCAT /B MNP ", kNoRate},
      {"IM", "3", "BBS FAST 60 1 /ARQ\r\n", "WILDCAT /B FASTMNP 1",
       NotANumber("FAST")},
      {"FDNC", "4", "BBS 4800\r\n", "WILDCAT /B 4800 ", ""},
      {"FDNC", "4", "BBS\r\n", "WILDCAT /B  ", kNoRate},
      {"FDSW", "3", "BBS  V.34 60 1 z /NONE\r\n", "WILDCAT /B V.34 1",
       NotANumber("V.34")},
      {"IM", "4", "BBS 9600x y 7 /\r\n", "WILDCAT /B 9600x 7", ""},
      // Judged before the mapping, which takes this one for a number too.
      {"IM", "3", "BBS +20000 60 1 /\r\n", "WILDCAT /B 38400 1",
       ReadAs("+20000", "20000")},
      // Escaped as a name is in a cause line, and cut at 200 bytes.
      {"IM", "4", "BBS " + escape_first + " y 7 /\r\n",
       "WILDCAT /B " + escape_first + " 7",
       NotANumber("\\x1b[2J" + std::string(196, 'r')) +
           ShellActsOn(2, "\\x1b[2J" + std::string(196, 'r'), "\\x1b",
                       kControl)},
      // C1 controls, alone or in UTF-8, escaped as well.
      {"IM", "4",
       "BBS \xc2\x9b"
       "2J y 7 /\r\n",
       "WILDCAT /B \xc2\x9b"
       "2J 7",
       NotANumber("\\xc2\\x9b2J")},
      {"IM", "4",
       "BBS \x9b"
       "2J y 7 /\r\n",
       "WILDCAT /B \x9b"
       "2J 7",
       NotANumber("\\x9b2J")},
  };
  for (const auto& job : jobs) ExpectJob(job);

  // FDML reads dobbsSUFFIX.bat and names the batch by the suffix.
  TempDir dir;
  WriteFile(dir / "dobbs1.bat", "BBS \t 60 1 z /NONE\r\n");
  auto fdml = RunZiri({dir.path(), "FDML", "3", "1"},
                      {.working_directory = dir.path()});
  EXPECT_EQ(fdml.status, 0);
  EXPECT_EQ(fdml.err,
            NotANumber("\\t") + ShellActsOn(2, "\\t", "\\t", kControl));
  EXPECT_EQ(ReadFile(dir / "ZIRI1.BAT"), Batch("WILDCAT /B \t 1"));

  // A run that stops with an error says only why.
  auto stopped = RunZiri({dir / "missing", "FDML", "3", "1"},
                         {.working_directory = dir.path()});
  EXPECT_EQ(stopped.status, 76);
  EXPECT_EQ(stopped.err.find("warning"), std::string::npos) << stopped.err;
}

TEST(LaunchBatchTest, FieldsTheDosShellActsOnAreWrittenAndWarnedOf) {
  // The batch holds the fields as the hand-off file gave them; what the
  // shell running it makes of a byte is the file's author's doing, and said.
  const Job jobs[] = {
      {"IM", "3", "BBS 14400 60 1|DEL%PATH%>NUL /ARQ\r\n",
       "WILDCAT /B 14400MNP 1|DEL%PATH%>NUL",
       ShellActsOn(4, "1|DEL%PATH%>NUL", "|", kPipe)},
      {"IM", "4", "BBS 2400 60 <CON /\r\n", "WILDCAT /B 2400 <CON",
       ShellActsOn(4, "<CON", "<", kRedirection)},
      {"FDSW", "4", "BBS 2400 60 1>NUL z /NONE\r\n", "WILDCAT /B 2400 1>NUL",
       ShellActsOn(4, "1>NUL", ">", kRedirection)},
      {"IM", "4", "BBS 2400 60 %COMSPEC% /\r\n", "WILDCAT /B 2400 %COMSPEC%",
       ShellActsOn(4, "%COMSPEC%", "%", kVariable)},
      {"IM", "4", "BBS 2400 60 1\x1b[2J /\r\n", "WILDCAT /B 2400 1\x1b[2J",
       ShellActsOn(4, "1\\x1b[2J", "\\x1b", kControl)},
      {"IM", "4", "BBS 2400 60 1\x7f /\r\n", "WILDCAT /B 2400 1\x7f",
       ShellActsOn(4, "1\\x7f", "\\x7f", kControl)},
      // The rate as written: one that begins with a digit is still a number.
      {"IM", "4", "BBS 9600|X 60 1 /\r\n", "WILDCAT /B 9600|X 1",
       ShellActsOn(2, "9600|X", "|", kPipe)},
      {"IM", "4", "BBS |9600 60 %1 /\r\n", "WILDCAT /B |9600 %1",
       NotANumber("|9600") + ShellActsOn(2, "|9600", "|", kPipe) +
           ShellActsOn(4, "%1", "%", kVariable)},
      // Mapped to a standard rate, it carries nothing the shell acts on.
      {"IM", "3", "BBS 20000|X 60 1 /\r\n", "WILDCAT /B 38400 1"},
      // What the batch carries: the marker field is not in it.
      {"IM", "4", "BBS 2400 60 1 /|x\r\n", "WILDCAT /B 2400MNP 1"},
  };
  for (const auto& job : jobs) ExpectJob(job);

  // A long field is looked at many bytes at a time: the byte is found
  // wherever it stands, first, last or between, and a clean one is quiet.
  const std::string p100(100, 'p');
  const std::string p199(199, 'p');
  const Job long_fields[] = {
      {"IM", "4", "BBS 2400 60 " + p100 + " /\r\n", "WILDCAT /B 2400 " + p100},
      {"IM", "4", "BBS 2400 60 |" + p100 + " /\r\n", "WILDCAT /B 2400 |" + p100,
       ShellActsOn(4, "|" + p100, "|", kPipe)},
      {"IM", "4", "BBS 2400 60 " + p100 + "% /\r\n",
       "WILDCAT /B 2400 " + p100 + "%",
       ShellActsOn(4, p100 + "%", "%", kVariable)},
      {"IM", "4", "BBS 2400 60 " + p100.substr(0, 40) + ">" + p100 + " /\r\n",
       "WILDCAT /B 2400 " + p100.substr(0, 40) + ">" + p100,
       ShellActsOn(4, (p100.substr(0, 40) + ">" + p100).substr(0, 200), ">",
                   kRedirection)},
      {"IM", "4",
       "BBS 2400 60 " + p100.substr(0, 20) + "\x1f" + p100 + " /\r\n",
       "WILDCAT /B 2400 " + p100.substr(0, 20) + "\x1f" + p100,
       ShellActsOn(4, p100.substr(0, 20) + "\\x1f" + p100, "\\x1f", kControl)},
      {"IM", "4", "BBS 2400 60 p\x7f" + p100 + " /\r\n",
       "WILDCAT /B 2400 p\x7f" + p100,
       ShellActsOn(4, "p\\x7f" + p100, "\\x7f", kControl)},
      // Past the 200 bytes shown, and a byte a cut name would not show.
      {"IM", "4", "BBS 2400 60 " + p199 + "p\x7f /\r\n",
       "WILDCAT /B 2400 " + p199 + "p\x7f",
       ShellActsOn(4, p199 + "p", "\\x7f", kControl)},
  };
  for (const auto& job : long_fields) ExpectJob(job);
}

TEST(LaunchBatchTest, A300ByteLaunchLineIsWrittenWhole) {
  std::string pass_through(300 - 17, 'p');
  ExpectJob({"IM", "4", "x 14400 y " + pass_through + " /\r\n",
             "WILDCAT /B 14400 " + pass_through});
}

TEST(LaunchBatchTest, SuffixNamesTheBatchAndTheFdmlHandoff) {
  TempDir dir;
  // Markers that no profile takes for the plain form: every profile writes
  // the MNP line, and its rate tells which hand-off file it read.
  WriteFile(dir / "dobbs.bat", "x 2400 y 1 z z\r\n");
  WriteFile(dir / "DOBBS2.BAT", "x 9600 y 2 z z\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string batch;
    std::string launch_line;
  };
  std::vector<Case> cases = {
      {{"FDML", "4"}, "ZIRI.BAT", "WILDCAT /B 2400MNP 1"},
      {{"FDSW", "4", "b"}, "ZIRIB.BAT", "WILDCAT /B 2400MNP 1"},
  };
  for (const MailerProfile& profile : kMailerProfiles) {
    cases.push_back({{std::string(profile.keyword), "4", "2"},
                     "ZIRI2.BAT",
                     profile.suffix_in_handoff_name ? "WILDCAT /B 9600MNP 2"
                                                    : "WILDCAT /B 2400MNP 1"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = {dir.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = RunZiri(args, {.working_directory = dir.path()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(dir / c.batch), Batch(c.launch_line));
    std::remove((dir / c.batch).c_str());
  }
}

TEST(LaunchBatchTest, NamesAreFoundWhateverTheirCase) {
  TempDir dir;
  mkdir((dir / "Bbs").c_str(), 0755);
  WriteFile(dir / "Dobbs.Bat", "x 2400 y 1 /\r\n");
  WriteFile(dir / "Bbs/ziri.bat", "old");
  auto run = RunZiri({dir.path() + "/BBS", "IM", "4"},
                     {.working_directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "Bbs/ziri.bat"), Batch("WILDCAT /B 2400 1"));
  EXPECT_EQ(dir.Entries("Bbs"), (std::vector<std::string>{"ziri.bat"}));
}

// Every other spelling of a 20-byte OUTDIR with 13 letters (8,191 of them):
// the first in byte order is taken. The run holds them all at once, each
// too long to sit inside its string, several times what its fixed store
// for strings takes, so the rest comes from the general heap.
TEST(LaunchBatchTest, ThousandsOfSpellingsOfTheOutputDirectory) {
  TempDir dir;
  WriteFile(dir / "dobbs.bat", "x 2400 y 1 /\r\n");
  const std::string name = "abcdefghijklm1234567";
  constexpr unsigned kLetters = 13;
  for (unsigned upper = 0; upper + 1 < 1u << kLetters; ++upper) {
    std::string spelling = name;
    for (unsigned i = 0; i < kLetters; ++i) {
      if ((upper >> i & 1) != 0) spelling[i] = static_cast<char>(name[i] - 32);
    }
    if (spelling == "ABCDEFGHIJKLm1234567") {
      ASSERT_EQ(mkdir((dir / spelling).c_str(), 0755), 0);
    } else {
      WriteFile(dir / spelling, "");
    }
  }
  auto run = RunZiri({name, "IM", "4"}, {.working_directory = dir.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "ABCDEFGHIJKLm1234567/ZIRI.BAT"),
            Batch("WILDCAT /B 2400 1"));
}

TEST(LaunchBatchTest, ALongerOldBatchIsReplacedWhole) {
  TempDir dir;
  WriteFile(dir / "dobbs.bat", "x 2400 y 1 /\r\n");
  WriteFile(dir / "ZIRI.BAT", std::string(10000, 'o'));
  chmod((dir / "ZIRI.BAT").c_str(), 0750);
  auto run = RunZiri({".", "IM", "4"}, {.working_directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "ZIRI.BAT"), Batch("WILDCAT /B 2400 1"));
  struct stat st;
  ASSERT_EQ(stat((dir / "ZIRI.BAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"ZIRI.BAT", "dobbs.bat"}));
}

TEST(LaunchBatchTest, OutputDirectoryIsNotTidied) {
  TempDir dir;
  WriteFile(dir / "dobbs.bat", "x 2400 y 1 /\r\n");
  mkdir((dir / "out").c_str(), 0755);
  // A trailing separator gives two in a row, which name the same directory.
  auto run = RunZiri({"out\\", "IM", "4"}, {.working_directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "out/ZIRI.BAT"), Batch("WILDCAT /B 2400 1"));
  // Relative and backslash-separated output directories.
  mkdir((dir / "out/sub").c_str(), 0755);
  run = RunZiri({".\\OUT\\SUB", "IM", "4"}, {.working_directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir / "out/sub/ZIRI.BAT"), Batch("WILDCAT /B 2400 1"));
}

TEST(LaunchBatchTest, ConsoleAndNullDevicesAsOutputDirectory) {
  TempDir dir;
  WriteFile(dir / "dobbs.bat", "x 2400 y 1 /\r\n");
  auto console =
      RunZiri({"CONS:", "IM", "4"}, {.working_directory = dir.path()});
  EXPECT_EQ(console.status, 0);
  EXPECT_EQ(console.out, Batch("WILDCAT /B 2400 1"));
  EXPECT_EQ(console.err, "");
  auto null = RunZiri({"null:", "IM", "4"}, {.working_directory = dir.path()});
  EXPECT_EQ(null.status, 0);
  EXPECT_EQ(null.out, "");
  EXPECT_EQ(null.err, "");
  auto screen =
      RunZiri({"SCRN:", "IM", "4"}, {.working_directory = dir.path()});
  EXPECT_EQ(screen.status, 0);
  EXPECT_EQ(screen.err.substr(0, 28), "@ECHO OFF\nWILDCAT /B 2400 1\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"dobbs.bat"}));
}

}  // namespace
}  // namespace ziri
