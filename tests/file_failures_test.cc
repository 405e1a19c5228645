// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Failing runs end to end: each names its error and step, and leaves an
// earlier launch batch byte for byte and no temporary file behind.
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

// Rate 300 and node 1 differ from what the hand-off lines below would give, such as 2400 and 7, so
// a batch that was rewritten after all cannot compare equal to this one.
constexpr char kOldBatch[] = "@ECHO OFF\r\nWILDCAT /B 300 1\r\n";

struct Failure {
  std::string what;
  // The match is on the whole argument: "OUT/none" is passed on as it stands and is looked up from
  // the working directory, whatever its case.
  std::vector<std::string> args;  // "OUT" stands for the output directory.
  std::string handoff;            // Bytes of dobbs.bat; "-" for none.
  // The text must come from Report, since ExpectFailure also takes the expected exit status out of
  // it.
  std::string err;                // "{out}" stands for it too.
};

// Taken from the C library at run time, so the expected text follows the wording of the host.
const std::string kNoEntry = strerror(ENOENT);
const std::string kOpenBatch = "opening the launch batch for writing (";
// 32,750 bytes still pass; the tables below go just past that, as with a hand-off line of 32,751.
const std::string kTooLong = "longer than 32,750 bytes";

class FileFailuresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((dir_ / "out").c_str(), 0755);
    WriteFile(dir_ / "out/ZIRI.BAT", kOldBatch);
  }

  // Can be called many times in one test: a failing run must leave the output directory as it was,
  // and the hand-off file is removed at the end. The checks are EXPECT, not ASSERT, so that a
  // mismatch neither skips that removal nor ends the table.
  void ExpectFailure(const Failure& f, const testing::ZiriOptions& extra = {}) {
    SCOPED_TRACE(f.what);
    // With "-" nothing is written, so the run meets a hand-off file that is really absent.
    if (f.handoff != "-") WriteFile(dir_ / "dobbs.bat", f.handoff);
    std::vector<std::string> args;
    for (const auto& a : f.args) args.push_back(a == "OUT" ? dir_ / "out" : a);
    testing::ZiriOptions options = extra;
    // Set after the copy, so `extra` cannot choose the directory: the hand-off file is written in
    // dir_ and has to be found there.
    options.working_directory = dir_.path();
    auto run = RunZiri(args, options);
    std::string err = f.err;
    // A loop, because a report may name the directory twice, as the read-only one does.
    for (auto at = err.find("{out}"); at != std::string::npos;
         at = err.find("{out}", at)) {
      err.replace(at, 5, dir_ / "out");
    }
    EXPECT_EQ(run.err, err);
    // The error number starts at offset 7 of the report and stoi stops at the first byte that is
    // no digit. Report(53, 202, ...) thus gives 53, which the process must also return as its
    // status.
    int number = std::stoi(f.err.substr(7));
    EXPECT_EQ(run.status, number);
    EXPECT_EQ(run.out, "");
    // A batch that has vanished gives an empty optional, which fails here just as changed bytes
    // do.
    EXPECT_EQ(ReadFile(dir_ / "out/ZIRI.BAT"), kOldBatch);
    // A temporary file left beside the batch would show up as an extra name.
    EXPECT_EQ(dir_.Entries("out"), out_entries_);
    std::remove((dir_ / "dobbs.bat").c_str());
  }

  TempDir dir_;
  // A test that puts more into the output directory must list it here, in the order in which
  // Entries returns the names.
  std::vector<std::string> out_entries_ = {"ZIRI.BAT"};
};

// The step depends on the mailer kind as well as on the failure: an empty hand-off line is 403 for
// FDSW and 303 for FDNC. A missing file is error 53, but a missing directory on the way to it is
// 76, though both carry the same system text.
TEST_F(FileFailuresTest, HandoffFailuresComeBeforeTheBatchIsTouched) {
  const Failure failures[] = {
      {"no hand-off file",
       {"OUT", "IM", "3"},
       "-",
       Report(53, 202,
              "IM: opening the hand-off file (dobbs.bat in " + dir_.path() +
                  "): " + kNoEntry)},
      {"empty hand-off file",
       {"OUT", "FDSW", "3"},
       "",
       Report(62, 403, "FDSW: reading the hand-off line (dobbs.bat): empty")},
      {"hand-off file starting with Ctrl-Z",
       {"OUT", "FDNC", "3"},
       "\x1A"
       "x 2400 y 7\r\n",
       Report(62, 303, "FDNC: reading the hand-off line (dobbs.bat): empty")},
      {"FDML wildcard suffix",
       {"OUT", "FDML", "3", "*"},
       "-",
       Report(64, 502,
              "FDML: opening the hand-off file (dobbs*.bat): a name with * or "
              "?")},
      {"FDML suffix with a missing directory",
       {"OUT", "FDML", "3", "\\no\\x"},
       "-",
       Report(76, 502,
              "FDML: opening the hand-off file (dobbs/no/x.bat): " + kNoEntry)},
      {"hand-off line over the text limit",
       {"OUT", "IM", "3"},
       std::string(32751, 'p'),
       Report(15, 203,
              "IM: reading the hand-off line (dobbs.bat): " + kTooLong)},
      {"command text over the text limit",
       {std::string(32750, 'd'), "IM", "3"},
       "x 2400 y 7 /\r\n",
       Report(15, 101,
              "joining the arguments into the command text: " + kTooLong)},
  };
  for (const auto& f : failures) ExpectFailure(f);
  // Every handler's launch line over the text limit.
  for (const MailerProfile& profile : kMailerProfiles) {
    // The hand-off line has 6 + 32,740 = 32,746 bytes and can still be read. The launch line puts
    // "WILDCAT /B 9 " before the same field, 13 + 32,740 = 32,753 bytes even without MNP, so
    // composing it is the step that fails.
    const std::string keyword(profile.keyword);
    ExpectFailure(
        {keyword + " launch line over the text limit",
         {"OUT", keyword, "3"},
         "x 9 y " + std::string(32740, 'p') + "\r\n",
         Report(15, static_cast<int>(profile.steps.compose),
                keyword + ": composing the launch line: " + kTooLong)});
  }
}

TEST_F(FileFailuresTest, BatchOpenFailuresChangeNothing) {
  // Suffix "x" names the batch ZIRIX.BAT, in upper case, so this directory stands exactly where
  // that row's batch would go.
  mkdir((dir_ / "out/ZIRIX.BAT").c_str(), 0755);
  out_entries_ = {"ZIRI.BAT", "ZIRIX.BAT"};
  // A valid line, so that each run gets past the hand-off file and fails on the batch side.
  const std::string line = "x 2400 y 7 /\r\n";
  // The long directories must pass the joining of the arguments first: with one byte between them,
  // 32,744 bytes, "IM" and "3" make 32,749. "ZIRI.BAT" then takes the path over the limit. With
  // 32,740 bytes and "sss" the path reaches 32,748 and ".BAT" is what breaks it. The serial port
  // fails at the open (602), the printer not before the first write (611).
  const Failure failures[] = {
      {"missing output directory",
       {"OUT/none", "IM", "3"},
       line,
       Report(76, 602,
              kOpenBatch +
                  "OUT/none/ZIRI.BAT): 'out/none' does not exist (ziri makes "
                  "no directories)")},
      {"output directory is a file",
       {"OUT/ZIRI.BAT", "IM", "3"},
       line,
       Report(76, 602,
              kOpenBatch + "OUT/ZIRI.BAT/ZIRI.BAT): " + strerror(ENOTDIR))},
      {"a directory where the batch goes",
       {"OUT", "IM", "3", "x"},
       line,
       Report(75, 602, kOpenBatch + "{out}/ZIRIX.BAT): is a directory")},
      {"wildcard suffix",
       {"OUT", "IM", "3", "?"},
       line,
       Report(64, 602, kOpenBatch + "{out}\\ZIRI?.BAT): a name with * or ?")},
      {"drive letter",
       {"C:\\BBS", "IM", "3"},
       line,
       Report(68, 602,
              kOpenBatch + "C:\\BBS\\ZIRI.BAT): a drive letter; give the " +
                  "Linux directory that the emulator mounts as C:")},
      {"keyboard device",
       {"KYBD:", "IM", "3"},
       line,
       Report(54, 602,
              kOpenBatch +
                  "KYBD:\\ZIRI.BAT): a device that cannot be used this way")},
      {"serial port",
       {"COM2:", "IM", "3"},
       line,
       Report(
           244, 602,
           kOpenBatch + "COM2:\\ZIRI.BAT): a device this host does not have")},
      {"printer",
       {"LPT1:", "IM", "3"},
       line,
       Report(244, 611,
              "writing line 1 (@ECHO OFF) (LPT1:\\ZIRI.BAT): a device this "
              "host does not have")},
      {"output directory over the text limit",
       {std::string(32744, 'd'), "IM", "3"},
       line,
       Report(15, 604,
              "appending \"ZIRI.BAT\" to the batch path: " + kTooLong)},
      {"output directory and suffix over the text limit",
       {std::string(32740, 'd'), "IM", "3", "sss"},
       line,
       Report(15, 607, "appending \".BAT\" to the batch path: " + kTooLong)},
  };
  for (const auto& f : failures) ExpectFailure(f);
}

TEST_F(FileFailuresTest, ReadOnlyBatchIsLeftAloneEvenForRoot) {
  // Permission bits do not stop root from opening a file for writing, so under root the refusal
  // has to come from ziri looking at the mode itself.
  chmod((dir_ / "out/ZIRI.BAT").c_str(), 0444);
  ExpectFailure({"read-only batch",
                 {"OUT", "IM", "3"},
                 "x 2400 y 7 /\r\n",
                 Report(75, 602,
                        kOpenBatch + "{out}/ZIRI.BAT): read-only; in '{out}': "
                                     "give it a write bit, or give another "
                                     "OUTDIR")});
  struct stat st;
  // ExpectFailure compares bytes and names but not the mode, so a write bit added on the way would
  // go unnoticed without this. The mask drops the file type bits.
  ASSERT_EQ(stat((dir_ / "out/ZIRI.BAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(FileFailuresTest, FullDiskIsError61AtTheStepThatFilledIt) {
  // The limit lets line 1 through and cuts line 2 short.
  ExpectFailure({"file-size limit",
                 {"OUT", "IM", "3"},
                 "x 2400 y 7 /\r\n",
                 Report(61, 621,
                        "writing line 2 (the launch line) ({out}/ZIRI.BAT): " +
                            std::string(strerror(EFBIG)))},
                {.working_directory = "", .file_size_limit = 20});
  // "@ECHO OFF" is 9 bytes, so a limit of 10 has room for the CR but not for the LF.
  ExpectFailure({"file-size limit at a line end",
                 {"OUT", "IM", "3"},
                 "x 2400 y 7 /\r\n",
                 Report(61, 612,
                        "writing the CR LF of line 1 ({out}/ZIRI.BAT): " +
                            std::string(strerror(EFBIG)))},
                {.working_directory = "", .file_size_limit = 10});
}

TEST(SharedDirectoryFailuresTest,
     AnotherUsersBatchIsRefusedBeforeAnythingIsMade) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  // zatk (60001) runs in a root-owned sticky directory that holds zvic's
  // (60002) 0644 batch: zatk may make a file there but not write zvic's,
  // which is told at the open, with nothing made.
  TempDir dir;
  // User 60001 has to pass through this directory to reach both the hand-off file and the shared
  // one.
  chmod(dir.path().c_str(), 0755);
  const std::string shared = dir / "shared";
  mkdir(shared.c_str(), 01777);
  // mkdir's mode is cut by the umask; chmod sets the exact bits, with write for everyone.
  chmod(shared.c_str(), 01777);
  WriteFile(shared + "/ZIRI.BAT", kOldBatch);
  chown((shared + "/ZIRI.BAT").c_str(), 60002, 60002);
  chmod((shared + "/ZIRI.BAT").c_str(), 0644);
  WriteFile(dir / "dobbs.bat", "x 2400 y 7 /\r\n");
  // Readable by 60001, or the run would stop at the hand-off file and never come to the batch.
  chmod((dir / "dobbs.bat").c_str(), 0644);
  auto run = RunZiri({shared, "IM", "3"},
                     {.working_directory = dir.path(), .user = 60001});
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(run.err, Report(75, 602,
                            kOpenBatch + shared + "/ZIRI.BAT): " +
                                std::string(strerror(EACCES))));
  EXPECT_EQ(ReadFile(shared + "/ZIRI.BAT"), kOldBatch);
  EXPECT_EQ(dir.Entries("shared"), (std::vector<std::string>{"ZIRI.BAT"}));
}

TEST(SharedDirectoryFailuresTest,
     BehindAnotherUsersLinkAFailedOpenIsToldAsTheLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  // zvic (60002) runs in its own directory, where zatk (60001) put a link
  // to zatk's own 0600 hand-off file: zatk's file behind zatk's link may be
  // read, but zvic cannot open it, and what lies behind the link is not
  // told, not even as "Permission denied".
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const std::string work = dir / "work";
  const std::string theirs = dir / "theirs";
  mkdir(work.c_str(), 0755);
  // The run's user owns its output directory, so nothing but the link stands in its way.
  chown(work.c_str(), 60002, 60002);
  mkdir(theirs.c_str(), 0755);
  chown(theirs.c_str(), 60001, 60001);
  WriteFile(theirs + "/dobbs.bat", "x 2400 y 7 /\r\n");
  chown((theirs + "/dobbs.bat").c_str(), 60001, 60001);
  chmod((theirs + "/dobbs.bat").c_str(), 0600);
  symlink((theirs + "/dobbs.bat").c_str(), (work + "/dobbs.bat").c_str());
  // lchown changes the link itself; chown would follow it to the target and leave the link owned
  // by root.
  lchown((work + "/dobbs.bat").c_str(), 60001, 60001);
  auto run =
      RunZiri({".", "IM", "3"}, {.working_directory = work, .user = 60002});
  EXPECT_EQ(run.err, Report(75, 202,
                            "IM: opening the hand-off file (dobbs.bat): "
                            "another user's link; in '.': put the file itself "
                            "there"));
  EXPECT_EQ(run.status, 75);
  // The link is still there and no batch was made beside it.
  EXPECT_EQ(dir.Entries("work"), std::vector<std::string>{"dobbs.bat"});
}

}  // namespace
}  // namespace ziri
