// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The error reports the tests see, kept for the check that the manual's
// LOCATIONS section lists every error number a step gives
// (tests/locations_test.py).
#ifndef ZIRI_TESTS_SUPPORT_REPORT_LOG_H_
#define ZIRI_TESTS_SUPPORT_REPORT_LOG_H_

#include <string_view>

namespace ziri::testing {

// Appends "ERROR LOCATION" for each error report in `console` to the file
// that ZIRI_TEST_REPORTS names; does nothing where it is not set.
void LogReports(std::string_view console);

}  // namespace ziri::testing

#endif  // ZIRI_TESTS_SUPPORT_REPORT_LOG_H_
