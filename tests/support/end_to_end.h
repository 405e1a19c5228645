// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// What every end-to-end test uses: running the built ziri, a fresh
// temporary directory and the file helpers, by their short names.
#ifndef ZIRI_TESTS_SUPPORT_END_TO_END_H_
#define ZIRI_TESTS_SUPPORT_END_TO_END_H_

#include "tests/support/run_capture.h"
#include "tests/support/run_ziri.h"
#include "tests/support/temp_dir.h"

namespace ziri {

using testing::ReadFile;
using testing::Report;
using testing::RunZiri;
using testing::TempDir;
using testing::WriteFile;

}  // namespace ziri

#endif  // ZIRI_TESTS_SUPPORT_END_TO_END_H_
