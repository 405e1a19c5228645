// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "tests/support/call_log.h"

#include <cerrno>

namespace ziri::testing {

// Swaps logging wrappers into the shared system-call table while a CallLog lives, so tests can
// inspect and fail the calls made through it. The table holds plain function pointers, so the
// wrappers find the live log through one static pointer. Each first asks Fails whether to return
// -1 without a real call; otherwise it forwards to the saved table and Logged records the result.
struct CallLogAccess {
  static CallLog* current;

  // Logs the call `name` on `path`; true where it is to fail instead.
  static bool Fails(const char* name, const char* path) {
    CallLog& log = *current;
    if (log.fail_times_ > 0 && log.failing_ == name) {
      --log.fail_times_;
      log.calls_.push_back({name, path, -1});
      errno = log.fail_err_;
      return true;
    }
    return false;
  }
  static long Logged(const char* name, const char* path, long result) {
    // Growing the vector may change errno, and the caller still needs the value the real call
    // left.
    const int err = errno;
    current->calls_.push_back({name, path, result});
    errno = err;
    return result;
  }

  static int Openat(int dirfd, const char* path, int flags, unsigned mode) {
    if (Fails("openat", path)) return -1;
    return static_cast<int>(Logged(
        "openat", path, current->saved_.openat(dirfd, path, flags, mode)));
  }
  static ssize_t GetDents(int fd, void* buffer, std::size_t size) {
    if (Fails("getdents64", "")) return -1;
    return Logged("getdents64", "",
                  current->saved_.getdents64(fd, buffer, size));
  }
  static int Unlinkat(int dirfd, const char* name, int flags) {
    if (Fails("unlinkat", name)) return -1;
    return static_cast<int>(
        Logged("unlinkat", name, current->saved_.unlinkat(dirfd, name, flags)));
  }
  static int Faccessat(int dirfd, const char* name, int mode, int flags) {
    if (Fails("faccessat", name)) return -1;
    return static_cast<int>(
        Logged("faccessat", name,
               current->saved_.faccessat(dirfd, name, mode, flags)));
  }
};

CallLog* CallLogAccess::current = nullptr;

// The table is copied before the wrappers overwrite it; otherwise they would forward to
// themselves.
CallLog::CallLog() : saved_(host::SystemCallsForTesting()) {
  CallLogAccess::current = this;
  host::SystemCalls& calls = host::SystemCallsForTesting();
  calls.openat = CallLogAccess::Openat;
  calls.getdents64 = CallLogAccess::GetDents;
  calls.unlinkat = CallLogAccess::Unlinkat;
  calls.faccessat = CallLogAccess::Faccessat;
}

CallLog::~CallLog() {
  host::SystemCallsForTesting() = saved_;
  CallLogAccess::current = nullptr;
}

// One failure setting is held at a time, so a second call replaces the first. With times 2, the
// next two matching calls fail and the third goes through.
void CallLog::Fail(std::string_view name, int err, int times) {
  failing_ = name;
  fail_err_ = err;
  fail_times_ = times;
}

int CallLog::Count(std::string_view name, std::string_view path_prefix) const {
  int count = 0;
  for (const LoggedCall& call : calls_) {
    if (call.name == name && call.path.starts_with(path_prefix)) ++count;
  }
  return count;
}

int CallLog::Listings() const {
  int count = 0;
  for (const LoggedCall& call : calls_) {
    // Results of 4096, 512 and 0 make one listing; a failed call, logged as -1, adds none.
    if (call.name == "getdents64" && call.result == 0) ++count;
  }
  return count;
}

}  // namespace ziri::testing
