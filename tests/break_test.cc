// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Ctrl+C while the hand-off file is read, end to end, with standard input
// a terminal: the run ends at once, and what was typed ahead is not left
// for the shell that runs next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/end_to_end.h"

namespace ziri {
namespace {

constexpr char kTyped[] = "rm -rf typed-ahead\n";

void Sleep10Ms() {
  const timespec moment = {0, 10'000'000};
  nanosleep(&moment, nullptr);
}

// The command that runs ziri on `out IM 3` (after an emulator's words), and
// the same as execv takes it, pointing into `words`.
struct ZiriExec {
  std::vector<std::string> words;
  std::vector<char*> argv;
};
ZiriExec OutImThree() {
  ZiriExec exec{testing::ZiriCommand(), {}};
  exec.words.insert(exec.words.end(), {"out", "IM", "3"});
  for (std::string& word : exec.words) exec.argv.push_back(word.data());
  exec.argv.push_back(nullptr);
  return exec;
}

// True once ziri, started as `child` with the arguments `command`, holds
// `path` open, within `seconds`. Before the exec the child holds the test's
// own descriptors, and under a cross build's emulator its name is the
// emulator's as well: only its arguments tell.
bool OpenedWithin(pid_t child, const std::vector<std::string>& command,
                  const std::string& path, int seconds) {
  const std::string proc = "/proc/" + std::to_string(child);
  const std::string fds = proc + "/fd/";
  std::string arguments;
  for (const std::string& word : command) arguments += word + '\0';
  for (int tries = 0; tries < seconds * 100; ++tries) {
    if (ReadFile(proc + "/cmdline") != arguments) {
      Sleep10Ms();
      continue;
    }
    for (int fd = 3; fd < 16; ++fd) {
      char target[4096];
      const ssize_t n =
          readlink((fds + std::to_string(fd)).c_str(), target, sizeof target);
      if (n > 0 && std::string(target, n) == path) return true;
    }
    Sleep10Ms();
  }
  return false;
}

// The wait status of `child`, killed where it has not ended within
// `seconds`.
int WaitWithin(pid_t child, int seconds) {
  int status = 0;
  for (int tries = 0; tries < seconds * 100; ++tries) {
    if (waitpid(child, &status, WNOHANG) == child) return status;
    Sleep10Ms();
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return status;
}

TEST(BreakTest, CtrlCDuringTheHandoffReadDiscardsTypedAheadInput) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo terminal";
  }
  const std::string terminal = ptsname(master);
  TempDir dir;
  mkdir((dir / "out").c_str(), 0755);
  // A FIFO whose writer is silent: the read waits.
  ASSERT_EQ(mkfifo((dir / "dobbs.bat").c_str(), 0600), 0);
  // A writer that stays silent, there before ziri opens it.
  const int writer =
      open((dir / "dobbs.bat").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ZiriExec exec = OutImThree();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The terminal becomes the controlling one of a session of its own,
    // and ziri its foreground job, where Ctrl+C is not ignored.
    setsid();
    signal(SIGINT, SIG_DFL);
    const int in = open(terminal.c_str(), O_RDWR);
    const int null = open("/dev/null", O_WRONLY);
    if (in < 0 || null < 0 || dup2(in, 0) < 0 || dup2(null, 1) < 0 ||
        dup2(null, 2) < 0 || chdir(dir.path().c_str()) != 0) {
      _exit(126);
    }
    execv(exec.argv[0], exec.argv.data());
    _exit(127);
  }
  // From the open of the hand-off file on, Ctrl+C ends the run.
  if (!OpenedWithin(child, exec.words, dir / "dobbs.bat", 10)) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    FAIL() << "ziri never opened the hand-off file";
  }
  ASSERT_EQ(write(master, kTyped, sizeof kTyped - 1),
            static_cast<ssize_t>(sizeof kTyped - 1));
  // The line reaches the terminal's input queue on its own time.
  const int peek =
      open(terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(peek, 0);
  pollfd typed = {peek, POLLIN, 0};
  ASSERT_EQ(poll(&typed, 1, 5000), 1) << "the typed line never arrived";
  kill(child, SIGINT);
  const int status = WaitWithin(child, 10);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  char left[64];
  EXPECT_EQ(read(peek, left, sizeof left), -1) << "typed-ahead input left";
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(dir.Entries("out"), std::vector<std::string>{});
  close(peek);
  close(writer);
  close(master);
}

// True once `child` is blocked writing to its standard error, within
// `seconds`.
bool BlockedWritingReport(pid_t child, int seconds) {
  const std::string proc = "/proc/" + std::to_string(child);
  for (int tries = 0; tries < seconds * 100; ++tries) {
    const std::optional<std::string> call = ReadFile(proc + "/syscall");
    const std::optional<std::string> stat = ReadFile(proc + "/stat");
    if (call && stat && call->starts_with("1 0x2 ") &&
        stat->substr(stat->rfind(')')).starts_with(") S ")) {
      return true;
    }
    Sleep10Ms();
  }
  return false;
}

TEST(BreakTest, CtrlCWhileTheErrorReportStallsLeavesTheReportAndItsStatus) {
  // The stop has put everything right and let Ctrl+C be a request again
  // before it reports: a console that stalls the report is no window in
  // which Ctrl+C ends the run without it.
  TempDir dir;
  mkdir((dir / "out").c_str(), 0755);
  WriteFile(dir / "dobbs.bat", std::string(32751, 'p'));
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  // Full before the run starts.
  ASSERT_EQ(fcntl(report[1], F_SETFL, O_NONBLOCK), 0);
  const std::string block(65536, 'x');
  std::size_t filled = 0;
  for (ssize_t n; (n = write(report[1], block.data(), block.size())) > 0;) {
    filled += static_cast<std::size_t>(n);
  }
  ASSERT_EQ(fcntl(report[1], F_SETFL, 0), 0);
  ZiriExec exec = OutImThree();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGINT, SIG_DFL);
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 ||
        dup2(report[1], 2) < 0 || chdir(dir.path().c_str()) != 0) {
      _exit(126);
    }
    execv(exec.argv[0], exec.argv.data());
    _exit(127);
  }
  close(report[1]);
  if (!BlockedWritingReport(child, 10)) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(report[0]);
    FAIL() << "ziri never blocked writing its report";
  }
  kill(child, SIGINT);
  Sleep10Ms();
  std::string got;
  char buffer[65536];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  const int status = WaitWithin(child, 10);
  ASSERT_GE(got.size(), filled);
  EXPECT_EQ(got.substr(filled),
            Report(15, 203,
                   "IM: reading the hand-off line (dobbs.bat): longer than "
                   "32,750 bytes"));
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 15);
  EXPECT_EQ(dir.Entries("out"), std::vector<std::string>{});
}

}  // namespace
}  // namespace ziri
