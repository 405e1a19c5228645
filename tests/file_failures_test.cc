// Failing runs end to end: each names its error and step, and leaves an
// earlier launch batch byte for byte and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/end_to_end.h"

namespace ziri {
namespace {

constexpr char kOldBatch[] = "@ECHO OFF\r\nWILDCAT /B 300 1\r\n";

struct Failure {
  std::string what;
  std::vector<std::string> args;  // "OUT" stands for the output directory.
  std::string handoff;            // Bytes of dobbs.bat; "-" for none.
  std::string err;
};

class FileFailuresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir((dir_ / "out").c_str(), 0755);
    WriteFile(dir_ / "out/ZIRI.BAT", kOldBatch);
  }

  void ExpectFailure(const Failure& f, const testing::ZiriOptions& extra = {}) {
    SCOPED_TRACE(f.what);
    if (f.handoff != "-") WriteFile(dir_ / "dobbs.bat", f.handoff);
    std::vector<std::string> args;
    for (const auto& a : f.args) args.push_back(a == "OUT" ? dir_ / "out" : a);
    testing::ZiriOptions options = extra;
    options.working_directory = dir_.path();
    auto run = RunZiri(args, options);
    EXPECT_EQ(run.err, f.err);
    int number = std::stoi(f.err.substr(7));
    EXPECT_EQ(run.status, number);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(dir_ / "out/ZIRI.BAT"), kOldBatch);
    EXPECT_EQ(dir_.Entries("out"), out_entries_);
    std::remove((dir_ / "dobbs.bat").c_str());
  }

  TempDir dir_;
  std::vector<std::string> out_entries_ = {"ZIRI.BAT"};
};

TEST_F(FileFailuresTest, HandoffFailuresComeBeforeTheBatchIsTouched) {
  const Failure failures[] = {
      {"no hand-off file",
       {"OUT", "IM", "3"},
       "-",
       "\nError 53 at pgm-ctr: 202\n"},
      {"empty hand-off file",
       {"OUT", "FDSW", "3"},
       "",
       "\nError 62 at pgm-ctr: 403\n"},
      {"hand-off file starting with Ctrl-Z",
       {"OUT", "FDNC", "3"},
       "\x1A"
       "x 2400 y 7\r\n",
       "\nError 62 at pgm-ctr: 303\n"},
      {"FDML wildcard suffix",
       {"OUT", "FDML", "3", "*"},
       "-",
       "\nError 64 at pgm-ctr: 502\n"},
      {"FDML suffix with a missing directory",
       {"OUT", "FDML", "3", "\\no\\x"},
       "-",
       "\nError 76 at pgm-ctr: 502\n"},
      {"IM launch line over the text limit",
       {"OUT", "IM", "3"},
       "x 9 y " + std::string(32740, 'p') + "\r\n",
       "\nError 15 at pgm-ctr: 206\n"},
      {"FDNC launch line over the text limit",
       {"OUT", "FDNC", "3"},
       "x 9 y " + std::string(32740, 'p') + "\r\n",
       "\nError 15 at pgm-ctr: 306\n"},
      {"FDSW launch line over the text limit",
       {"OUT", "FDSW", "3"},
       "x 9 y " + std::string(32740, 'p') + "\r\n",
       "\nError 15 at pgm-ctr: 406\n"},
      {"FDML launch line over the text limit",
       {"OUT", "FDML", "3"},
       "x 9 y " + std::string(32740, 'p') + "\r\n",
       "\nError 15 at pgm-ctr: 506\n"},
      {"hand-off line over the text limit",
       {"OUT", "IM", "3"},
       std::string(32751, 'p'),
       "\nError 15 at pgm-ctr: 203\n"},
      {"command text over the text limit",
       {std::string(32750, 'd'), "IM", "3"},
       "x 2400 y 7 /\r\n",
       "\nError 15 at pgm-ctr: 101\n"},
  };
  for (const auto& f : failures) ExpectFailure(f);
}

TEST_F(FileFailuresTest, BatchOpenFailuresChangeNothing) {
  mkdir((dir_ / "out/ZIRIX.BAT").c_str(), 0755);
  out_entries_ = {"ZIRI.BAT", "ZIRIX.BAT"};
  const std::string line = "x 2400 y 7 /\r\n";
  const Failure failures[] = {
      {"missing output directory",
       {"OUT/none", "IM", "3"},
       line,
       "\nError 76 at pgm-ctr: 602\n"},
      {"output directory is a file",
       {"OUT/ZIRI.BAT", "IM", "3"},
       line,
       "\nError 76 at pgm-ctr: 602\n"},
      {"a directory where the batch goes",
       {"OUT", "IM", "3", "x"},
       line,
       "\nError 75 at pgm-ctr: 602\n"},
      {"wildcard suffix",
       {"OUT", "IM", "3", "?"},
       line,
       "\nError 64 at pgm-ctr: 602\n"},
      {"drive letter",
       {"C:\\BBS", "IM", "3"},
       line,
       "\nError 68 at pgm-ctr: 602\n"},
      {"keyboard device",
       {"KYBD:", "IM", "3"},
       line,
       "\nError 54 at pgm-ctr: 602\n"},
      {"serial port",
       {"COM2:", "IM", "3"},
       line,
       "\nError 244 at pgm-ctr: 602\n"},
      {"printer", {"LPT1:", "IM", "3"}, line, "\nError 244 at pgm-ctr: 611\n"},
      {"output directory over the text limit",
       {std::string(32744, 'd'), "IM", "3"},
       line,
       "\nError 15 at pgm-ctr: 604\n"},
      {"output directory and suffix over the text limit",
       {std::string(32740, 'd'), "IM", "3", "sss"},
       line,
       "\nError 15 at pgm-ctr: 607\n"},
  };
  for (const auto& f : failures) ExpectFailure(f);
}

TEST_F(FileFailuresTest, ReadOnlyBatchIsLeftAloneEvenForRoot) {
  chmod((dir_ / "out/ZIRI.BAT").c_str(), 0444);
  ExpectFailure({"read-only batch",
                 {"OUT", "IM", "3"},
                 "x 2400 y 7 /\r\n",
                 "\nError 75 at pgm-ctr: 602\n"});
  struct stat st;
  ASSERT_EQ(stat((dir_ / "out/ZIRI.BAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(FileFailuresTest, FullDiskIsError61AtTheStepThatFilledIt) {
  // The limit lets line 1 through and cuts line 2 short.
  ExpectFailure({"file-size limit",
                 {"OUT", "IM", "3"},
                 "x 2400 y 7 /\r\n",
                 "\nError 61 at pgm-ctr: 621\n"},
                {.working_directory = "", .file_size_limit = 20});
  ExpectFailure({"file-size limit at a line end",
                 {"OUT", "IM", "3"},
                 "x 2400 y 7 /\r\n",
                 "\nError 61 at pgm-ctr: 612\n"},
                {.working_directory = "", .file_size_limit = 10});
}

}  // namespace
}  // namespace ziri
