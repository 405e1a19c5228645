// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The whole chain in a real DOS command interpreter, driven by the example
// examples/dosbox/run.sh: ziri writes the launch batch, DOSBox's shell runs
// it, and the stand-in board receives exactly the arguments of the launch
// line. Without a board the shell goes on to the other lines, which must
// neither run nor redirect anything.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "handoff/mailer.h"
#include "tests/support/end_to_end.h"

namespace ziri {
namespace {

using testing::ZiriRun;

const std::string kExample = ZIRI_DOSBOX_EXAMPLE;

std::string FindOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

// The lines of DOSBox's log that report a redirection.
std::vector<std::string> RedirectionsIn(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (line.find("Redirect") != std::string::npos) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

class DosShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindOnPath("dosbox").empty()) GTEST_SKIP() << "dosbox is not installed";
  }

  // Runs the example script with `settings` (NAME=value) in its environment
  // and `args`; keeps DOSBox's log in `log_`.
  ZiriRun RunChain(std::vector<std::string> settings,
                   const std::vector<std::string>& args) {
    settings.insert(settings.begin(), {"ZIRI=" + ZiriProgram(),
                                       "DOSBOX_LOG=" + scratch_ / "log"});
    settings.push_back("bash");
    settings.push_back(kExample + "/run.sh");
    settings.insert(settings.end(), args.begin(), args.end());
    ZiriRun run = testing::RunProgram("/usr/bin/env", settings);
    log_ = ReadFile(scratch_ / "log").value_or("");
    return run;
  }

  // What the script is to run as ziri: the built one, or under a cross
  // build's emulator a script that runs it there.
  std::string ZiriProgram() {
    const std::vector<std::string> command = testing::ZiriCommand();
    if (command.size() == 1) return command.front();
    std::string script = "#!/bin/sh\nexec";
    for (const std::string& word : command) script += " '" + word + "'";
    script += " \"$@\"\n";
    const std::string path = scratch_ / "ziri-under-emulator";
    WriteFile(path, script);
    chmod(path.c_str(), 0755);
    return path;
  }

  TempDir scratch_;
  std::string log_;
};

TEST_F(DosShellTest, ShippedExampleStartsTheBoard) {
  ZiriRun run = RunChain({}, {});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "the board received: [/B] [14400MNP] [1] []\n");
}

TEST_F(DosShellTest, BoardReceivesTheLaunchLineArguments) {
  struct {
    std::string keyword;
    std::string rate_mode;
    std::string suffix;
    std::string handoff;
    std::string arguments;  // What the board sees as %1 to %4.
  } cases[] = {
      {"FDSW", "4", "", "BBS 2400 30 1 2400 /NONE\r\n", "[/B] [2400] [1] []"},
      {"IM", "4", "", "BBS 14400 60 3 /ARQ/V42BIS\r\n",
       "[/B] [14400MNP] [3] []"},
      {"IM", "4", "", "BBS 9600 60\r\n", "[/B] [9600MNP] [] []"},
      {"FDNC", "4", "", "BBS 9600\r\n", "[/B] [9600] [] []"},
      {"FDML", "3", "2", "BBS 16800 45 2 16800 /ARQ\r\n",
       "[/B] [19200MNP] [2] []"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword + " " + c.handoff);
    TempDir bbs;
    std::string handoff_name =
        FindMailerProfile(c.keyword)->suffix_in_handoff_name
            ? "dobbs" + c.suffix + ".bat"
            : "dobbs.bat";
    WriteFile(bbs / handoff_name, c.handoff);
    WriteFile(bbs / "WILDCAT.BAT", *ReadFile(kExample + "/WILDCAT.BAT"));

    ZiriRun run = RunChain({"KEYWORD=" + c.keyword, "RATEMODE=" + c.rate_mode,
                            "SUFFIX=" + c.suffix},
                           {bbs.path()});

    EXPECT_EQ(run.status, 0) << run.err;
    // One line: the board was started once.
    EXPECT_EQ(run.out, "the board received: " + c.arguments + "\n");
    EXPECT_EQ(RedirectionsIn(log_),
              (std::vector<std::string>{"SHELL:Redirect output to BOARD.TXT"}));
    EXPECT_EQ(bbs.Entries(), (std::vector<std::string>{
                                 "BOARD.TXT", "WILDCAT.BAT",
                                 "ZIRI" + c.suffix + ".BAT", handoff_name}));
  }
}

TEST_F(DosShellTest, OtherLinesRunNothingAndRedirectNothing) {
  // No board: the shell reports the launch line's command as unknown and
  // goes on with lines 3 to 6.
  TempDir bbs;
  WriteFile(bbs / "dobbs.bat", "BBS 14400 60 1 /ARQ/V42BIS\r\n");

  ZiriRun run = RunChain({}, {bbs.path()});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "the board left no BOARD.TXT\n");
  EXPECT_EQ(RedirectionsIn(log_), std::vector<std::string>{});
  EXPECT_EQ(bbs.Entries(), (std::vector<std::string>{"ZIRI.BAT", "dobbs.bat"}));
}

// A ZIRI that names no executable file is reported on one line before the
// script does anything else (no directory change, no DOSBox); DOSBox need
// not be installed for that.
TEST(DosBoxExampleTest, NamesAMissingZiriPlainly) {
  TempDir scratch;
  WriteFile(scratch / "ziri", "not a program\n");
  const std::string cases[] = {
      "/nonexistent/ziri",    // a path to nothing
      scratch.path(),         // a directory
      scratch / "ziri",       // a file that is not executable
      "no-such-ziri-program"  // a name not on the PATH
  };
  for (const std::string& ziri : cases) {
    SCOPED_TRACE(ziri);
    ZiriRun run = testing::RunProgram(
        "/usr/bin/env", {"ZIRI=" + ziri, "bash", kExample + "/run.sh"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "run.sh: ZIRI=" + ziri +
                           " is not the ziri program (no such executable "
                           "file)\n");
  }
}

// A board's directory or a HANDOFF_DIR that is not there is named, before
// ziri runs or DOSBox starts.
TEST(DosBoxExampleTest, NamesAMissingDirectoryPlainly) {
  TempDir scratch;
  WriteFile(scratch / "file", "");
  struct {
    std::vector<std::string> settings;
    std::string err;
  } cases[] = {
      {{"bash", kExample + "/run.sh", "/nonexistent/bbs"},
       "run.sh: the board's directory /nonexistent/bbs is missing (or no "
       "directory)\n"},
      {{"bash", kExample + "/run.sh", scratch / "file"},
       "run.sh: the board's directory " + scratch / "file" +
           " is missing (or no directory)\n"},
      {{"HANDOFF_DIR=/nonexistent/fd", "bash", kExample + "/run.sh",
        scratch.path()},
       "run.sh: HANDOFF_DIR /nonexistent/fd is missing (or no directory)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {std::string("ZIRI=") + ZIRI_PATH};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    SCOPED_TRACE(args.back());
    ZiriRun run = testing::RunProgram("/usr/bin/env", args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"file"});
  }
}

}  // namespace
}  // namespace ziri
