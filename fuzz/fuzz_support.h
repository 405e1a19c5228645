// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Shared by the fuzz targets: a run end becomes an exception, so that a
// target can call steps that end the run and look at how they ended.
#ifndef ZIRI_FUZZ_FUZZ_SUPPORT_H_
#define ZIRI_FUZZ_FUZZ_SUPPORT_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/process.h"

namespace ziri::fuzz {

struct RunEnded {
  int status;
};

[[noreturn]] inline void ThrowRunEnded(int status) { throw RunEnded{status}; }

inline void CatchRunEnds() { host::SetProcessEndHookForTesting(ThrowRunEnded); }

// Makes a scratch directory, enters it, and removes it when the fuzzer
// exits.
inline void EnterScratchDirectory() {
  static std::string directory;
  char pattern[] = "/tmp/ziri-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
  directory = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  });
}

// A broken property: report it and crash, so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                  \
  do {                                                                         \
    if (!(condition)) {                                                        \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, \
                   #condition);                                                \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

}  // namespace ziri::fuzz

#endif  // ZIRI_FUZZ_FUZZ_SUPPORT_H_
