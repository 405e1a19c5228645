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

// Whose doing a refusal of whom to believe is: the people who may write a
// directory, which the words after the refusal's name, with what a sysop
// can do about it.
enum class Blamed : std::uint8_t {
  kNobody,      // No one's: another refusal, or a failed call.
  kWriters,     // Those who may add or rename entries in the directory.
  kNonReaders,  // As kWriters, where the file to read is one that some of
                // them may not read.
  kOwner,       // The directory's owner, another user, alone.
  kLinkOwner,   // The owner of another user's link in the directory.
  kFileMode,    // The file's own mode (read-only), in the directory.
};

// Whose doing a refusal is, and the directory it blames: `above`
// directories up the path that the walk handed the trust rule from the one
// that holds the entry (0), or, behind another user's link, the one that
// holds that link. One byte, so that a verdict that carries it stays in
// registers.
class Blame {
 public:
  // The most directories up the path that a blame can name.
  static constexpr unsigned kMaxAbove = 31;

  constexpr Blame() = default;
  constexpr explicit Blame(Blamed who, unsigned above = 0)
      : bits_(static_cast<std::uint8_t>(static_cast<unsigned>(who) |
                                        above << kWhoBits)) {}

  constexpr Blamed who() const {
    return static_cast<Blamed>(bits_ & ((1u << kWhoBits) - 1));
  }
  constexpr unsigned above() const { return bits_ >> kWhoBits; }

 private:
  friend class Failure;
  static constexpr unsigned kWhoBits = 3;
  static constexpr Blame OfBits(std::uint8_t bits) {
    Blame blame;
    blame.bits_ = bits;
    return blame;
  }
  std::uint8_t bits_ = 0;
};

// What a sysop can do about a refusal blamed on `who`, for a write (the
// batch) or a read (the hand-off file); empty for kNobody. The words that
// tie the directory to it are BlamePrefix, the directory, BlameSuffix.
std::string_view RemedyText(Blamed who, bool writing);
std::string_view BlamePrefix(Blamed who);
std::string_view BlameSuffix(Blamed who);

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
    failure.detail_ = call;
    return failure;
  }
  static constexpr Failure Of(Refusal refusal, Blame blame = Blame()) {
    Failure failure;
    failure.refusal_ = refusal;
    failure.detail_ = static_cast<Call>(blame.bits_);
    return failure;
  }

  // True for a failure.
  constexpr explicit operator bool() const {
    return err_ != 0 || refusal_ != Refusal::kNone;
  }
  // The errno of the failed call; 0 for a refusal.
  constexpr int err() const { return err_; }
  // The kind of call that failed; kLookup for a refusal.
  constexpr Call call() const {
    return refusal_ == Refusal::kNone ? detail_ : Call::kLookup;
  }
  constexpr Refusal refusal() const { return refusal_; }
  // Whose doing a refusal is, for the words after it; no one's for an
  // errno.
  constexpr Blame blame() const {
    return refusal_ == Refusal::kNone
               ? Blame()
               : Blame::OfBits(static_cast<std::uint8_t>(detail_));
  }

  // The refusal's words, or the system's message for the errno.
  std::string_view Cause() const;

 private:
  int err_ = 0;
  Refusal refusal_ = Refusal::kNone;
  // An errno's Call, or a refusal's Blame: a failure stays a few bytes.
  Call detail_ = Call::kLookup;
};

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_FAILURE_H_
