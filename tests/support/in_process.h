// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// What the in-process tests use: running a piece of the program that ends
// the run, a fresh temporary directory and the file helpers, by their short
// names.
#ifndef ZIRI_TESTS_SUPPORT_IN_PROCESS_H_
#define ZIRI_TESTS_SUPPORT_IN_PROCESS_H_

#include "tests/support/run_capture.h"
#include "tests/support/temp_dir.h"

namespace ziri {

using testing::CaptureRun;
using testing::ReadFile;
using testing::Report;
using testing::ScopedWorkingDirectory;
using testing::TempDir;
using testing::WriteFile;

}  // namespace ziri

#endif  // ZIRI_TESTS_SUPPORT_IN_PROCESS_H_
