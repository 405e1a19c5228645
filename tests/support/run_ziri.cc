// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "tests/support/run_ziri.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/report_log.h"

namespace ziri::testing {

// Runs a program in a forked child and collects its output and exit status. RunZiri splits the
// command from ZiriCommand into program and leading arguments, then hands over to RunProgram. The
// child applies the options before exec, while the parent drains both pipes to their end, reaps
// the child and passes its standard error to LogReports. A child that cannot set up its streams,
// directory or user exits with 126, and one that cannot exec with 127.
ZiriRun RunProgram(const std::string& program,
                   const std::vector<std::string>& args,
                   const ZiriOptions& options) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  // Pipes, not files: a file-size limit on the child must not cut what it
  // says.
  int out[2], err[2];
  // Both ends close on exec, but the copies dup2 makes on 1 and 2 do not carry the flag and stay
  // open.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    setsid();
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 ||
        dup2(err[1], 2) < 0) {
      _exit(126);
    }
    if (!options.working_directory.empty() &&
        chdir(options.working_directory.c_str()) != 0) {
      _exit(126);
    }
    if (options.file_size_limit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                   static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.user >= 0) {
      const auto id = static_cast<uid_t>(options.user);
      // Groups go first: once the user id is no longer root, the process may not change them.
      if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 ||
          setresuid(id, id, id) != 0) {
        _exit(126);
      }
    }
    // No PATH search is made, and a relative path is resolved after the chdir above.
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held a write end, read would never report the end and the loop would not
  // finish.
  close(out[1]);
  close(err[1]);
  ZiriRun run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    // Waiting on both pipes keeps the child from blocking on a full one while the other is being
    // read.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe is not reported again.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 9 gives 137.
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                      : 128 + WTERMSIG(wait_status);
  LogReports(run.err);
  return run;
}

std::vector<std::string> EmulatedCommand(const std::string& program) {
  std::vector<std::string> command;
  const std::string emulator = ZIRI_EMULATOR;
  std::size_t at = 0;
  while (at < emulator.size()) {
    std::size_t end = emulator.find(' ', at);
    if (end == std::string::npos) end = emulator.size();
    // Repeated spaces give end == at and add no empty word.
    if (end > at) command.push_back(emulator.substr(at, end - at));
    at = end + 1;
  }
  command.push_back(program);
  return command;
}

std::vector<std::string> ZiriCommand() { return EmulatedCommand(ZIRI_PATH); }

ZiriRun RunZiri(const std::vector<std::string>& args,
                const ZiriOptions& options) {
  std::vector<std::string> command = ZiriCommand();
  const std::string program = command.front();
  command.erase(command.begin());
  command.insert(command.end(), args.begin(), args.end());
  return RunProgram(program, command, options);
}

}  // namespace ziri::testing
