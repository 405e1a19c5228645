// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Running the built ziri (or another program) as its own process: no
// terminal (a new session), standard input from /dev/null, both output
// streams captured.
#ifndef ZIRI_TESTS_SUPPORT_RUN_ZIRI_H_
#define ZIRI_TESTS_SUPPORT_RUN_ZIRI_H_

#include <string>
#include <vector>

namespace ziri::testing {

struct ZiriRun {
  int status = -1;  // Exit status, or 128 + signal when killed.
  std::string out;
  std::string err;
};

struct ZiriOptions {
  std::string working_directory;  // Empty: the test's own.
  long file_size_limit = -1;      // RLIMIT_FSIZE in bytes; -1: none.
  // Runs as this user id, with it as the group too and no supplementary
  // groups (a numeric id needs no account); -1: as the test. Needs root.
  long user = -1;
};

// Runs `program` with `args` after the program name, as described above.
ZiriRun RunProgram(const std::string& program,
                   const std::vector<std::string>& args,
                   const ZiriOptions& options = {});

// The command that runs the target's program `program` (the built ziri, or
// a test program): its path, after the words of the emulator in a cross
// build (ZIRI_EMULATOR), which is named rather than left to binfmt_misc.
std::vector<std::string> EmulatedCommand(const std::string& program);

// The command that runs the built ziri.
std::vector<std::string> ZiriCommand();

// Runs the built ziri with `args`.
ZiriRun RunZiri(const std::vector<std::string>& args,
                const ZiriOptions& options = {});

}  // namespace ziri::testing

#endif  // ZIRI_TESTS_SUPPORT_RUN_ZIRI_H_
