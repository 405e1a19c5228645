// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// How the safe-file code reports what went wrong: a failed call's errno,
// with the kind of call it was, or one of its own refusals, each with a
// fixed text. A failure is a few bytes, passed by value; it names no error
// number and no step, which the caller maps it to.
#ifndef ZIRI_SAFEFILE_FAILURE_H_
#define ZIRI_SAFEFILE_FAILURE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ziri {

// How much of a name a message shows.
inline constexpr std::size_t kMaxNameShown = 200;

// The program's own refusals.
enum class Refusal : std::uint8_t {
  kNone,
  // Names.
  kEmptyName,
  kWildcard,
  kNameTooLong,
  kDriveLetter,
  // Whom to believe.
  kIsDirectory,
  kReadOnly,
  kOthersLink,
  kOthersNode,
  kNotTheirs,
  kMovedHere,
  kUntrustedLink,
  // Files and locks.
  kChanged,
  // The name is gone since the walk found it: a caller may look it up
  // again; told as kChanged.
  kGone,
  kLocked,
  kKeepsEntries,
  kMountPoint,
  kNoHiddenName,
};

// The words for `refusal`; empty for kNone.
std::string_view RefusalText(Refusal refusal);

// The kind of call that failed, which says what its errno means: what a
// missing entry is, and whether the failure was of reading or of writing
// (MissingIsDirectory and IsWriting below, the one place that says so).
enum class Call : std::uint8_t {
  kLookup,  // On the way to a name: a missing entry is a missing directory.
  kOpen,    // Opening an existing file: a missing entry is a missing file.
  kCreate,  // Making a file or opening one to write: a missing entry is a
            // missing directory.
  kStatus,  // The status of a directory held: a read of what it is.
  kRead,
  kClose,  // Closing a file that was read (a written file's close ends its
           // writes, and fails as kWrite).
  kWrite,
};

// True where ENOENT from `call` means a directory on the way is missing.
constexpr bool MissingIsDirectory(Call call) {
  return call == Call::kLookup || call == Call::kCreate;
}

// True where `call` failed writing (making a file, or putting bytes in
// one); every other call failed reading.
constexpr bool IsWriting(Call call) {
  return call == Call::kCreate || call == Call::kWrite;
}

class [[nodiscard]] Failure {
 public:
  // No failure.
  constexpr Failure() = default;

  static constexpr Failure OfErrno(int err, Call call) {
    Failure failure;
    failure.err_ = err;
    failure.call_ = call;
    return failure;
  }
  static constexpr Failure Of(Refusal refusal) {
    Failure failure;
    failure.refusal_ = refusal;
    return failure;
  }

  // True for a failure.
  constexpr explicit operator bool() const {
    return err_ != 0 || refusal_ != Refusal::kNone;
  }
  // The errno of the failed call; 0 for a refusal.
  constexpr int err() const { return err_; }
  constexpr Call call() const { return call_; }
  constexpr Refusal refusal() const { return refusal_; }

  // The refusal's words, or the system's message for the errno.
  std::string_view Cause() const;

 private:
  int err_ = 0;
  Refusal refusal_ = Refusal::kNone;
  Call call_ = Call::kLookup;
};

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_FAILURE_H_
