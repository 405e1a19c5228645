// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The calls that the walk, the plan and the host's facts make through the
// system-call seam of host/fs.h, logged while a CallLog is alive, so that a
// test counts the calls a run makes that it need not. A call of a name
// may be made to fail its first few times.
#ifndef ZIRI_TESTS_SUPPORT_CALL_LOG_H_
#define ZIRI_TESTS_SUPPORT_CALL_LOG_H_

#include <string>
#include <string_view>
#include <vector>

#include "host/fs.h"

namespace ziri::testing {

struct LoggedCall {
  std::string name;  // "openat", "getdents64", "unlinkat", "faccessat".
  std::string path;  // The name it was called on; empty for getdents64.
  long result = 0;   // What it returned (a getdents64 of 0: a listing's end).
};

// One at a time: installs its logging calls over those in use, and puts
// them back when it goes.
class CallLog {
 public:
  CallLog();
  ~CallLog();
  CallLog(const CallLog&) = delete;
  CallLog& operator=(const CallLog&) = delete;

  // The next `times` calls of `name` fail with `err` instead of being made.
  void Fail(std::string_view name, int err, int times);

  const std::vector<LoggedCall>& calls() const { return calls_; }
  // The calls of `name` whose path begins with `path_prefix`.
  int Count(std::string_view name, std::string_view path_prefix = "") const;
  // The directory listings read to their end.
  int Listings() const;

 private:
  friend struct CallLogAccess;
  host::SystemCalls saved_;
  std::vector<LoggedCall> calls_;
  std::string failing_;
  int fail_err_ = 0;
  int fail_times_ = 0;
};

}  // namespace ziri::testing

#endif  // ZIRI_TESTS_SUPPORT_CALL_LOG_H_
