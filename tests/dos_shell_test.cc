// The launch batch in a real DOS command interpreter (DOSBox's shell): the
// bulletin board receives exactly the arguments of the launch line, and the
// other lines neither run anything nor redirect anything.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/end_to_end.h"

namespace ziri {
namespace {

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

// Lines 1 and 3 to 6 of `batch` as a batch of their own.
std::string WithoutLaunchLine(const std::string& batch) {
  std::size_t first = batch.find("\r\n") + 2;
  std::size_t second = batch.find("\r\n", first) + 2;
  return batch.substr(0, first) + batch.substr(second);
}

class DosShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dosbox_ = FindOnPath("dosbox");
    if (dosbox_.empty()) GTEST_SKIP() << "dosbox is not installed";
  }

  // Runs `commands` in DOSBox's shell with `drive` mounted as C:; returns
  // what DOSBox printed on its standard output (its log).
  std::string RunDos(const TempDir& drive, const std::string& commands) {
    TempDir home;
    WriteFile(home / "dosbox.conf",
              "[sdl]\noutput=surface\n[mixer]\nnosound=true\n"
              "[cpu]\ncycles=fixed 10000\n[autoexec]\nmount c \"" +
                  drive.path() + "\"\nc:\n" + commands + "exit\n");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string saved_home = getenv("HOME") != nullptr ? getenv("HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    auto run = testing::RunProgram(
        dosbox_, {"-conf", home / "dosbox.conf", "-noconsole", "-exit"});
    setenv("HOME", saved_home.c_str(), 1);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }

  std::string dosbox_;
};

TEST_F(DosShellTest, BoardReceivesTheLaunchLineArguments) {
  struct {
    std::string keyword;
    std::string handoff;
    std::string arguments;  // What WILDCAT.BAT sees as %1 to %4.
  } cases[] = {
      {"FDSW", "BBS 2400 30 1 2400 /NONE\r\n", "[/B] [2400] [1] []"},
      {"IM", "BBS 14400 60 3 /ARQ/V42BIS\r\n", "[/B] [14400MNP] [3] []"},
      {"IM", "BBS 9600 60\r\n", "[/B] [9600MNP] [] []"},
      {"FDNC", "BBS 9600\r\n", "[/B] [9600] [] []"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handoff);
    TempDir drive;
    WriteFile(drive / "dobbs.bat", c.handoff);
    auto made =
        RunZiri({".", c.keyword, "4"}, {.working_directory = drive.path()});
    ASSERT_EQ(made.status, 0) << made.err;
    WriteFile(drive / "WILDCAT.BAT",
              "@ECHO OFF\r\nECHO [%1] [%2] [%3] [%4] > ARGS.TXT\r\n");
    WriteFile(drive / "REST.BAT",
              WithoutLaunchLine(*ReadFile(drive / "ZIRI.BAT")));

    std::string log = RunDos(drive,
                             "call ZIRI.BAT\n"
                             "call REST.BAT\n"
                             "echo done > DONE.TXT\n");

    EXPECT_EQ(ReadFile(drive / "ARGS.TXT"), c.arguments + "\r\n");
    EXPECT_EQ(ReadFile(drive / "DONE.TXT"), "done\r\n");
    // The only redirections are the stub's and the final marker's; nothing
    // else was created.
    EXPECT_EQ(log.find("Redirect"), log.find("Redirect output to ARGS.TXT"));
    std::size_t second = log.find("Redirect", log.find("Redirect") + 1);
    EXPECT_EQ(second, log.find("Redirect output to DONE.TXT"));
    EXPECT_EQ(log.find("Redirect", second + 1), std::string::npos);
    EXPECT_EQ(drive.Entries(), (std::vector<std::string>{
                                   "ARGS.TXT", "DONE.TXT", "REST.BAT",
                                   "WILDCAT.BAT", "ZIRI.BAT", "dobbs.bat"}));
  }
}

}  // namespace
}  // namespace ziri
