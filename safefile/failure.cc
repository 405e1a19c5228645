// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/failure.h"

#include <cstring>

namespace ziri {

// Turns a failure into the words a message shows. Cause takes the fixed text when the failure is a
// refusal and otherwise asks the C library about the stored errno. Each refusal text is a literal,
// so its view stays valid for the whole run.
std::string_view RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNone:
      return {};
    case Refusal::kEmptyName:
      return "an empty name";
    case Refusal::kWildcard:
      return "a name with * or ?";
    case Refusal::kNameTooLong:
      return "name longer than 255 bytes";
    case Refusal::kDriveLetter:
      return "a drive letter";
    case Refusal::kIsDirectory:
      return "is a directory";
    case Refusal::kReadOnly:
      return "read-only";
    case Refusal::kOthersLink:
      return "another user's link";
    case Refusal::kOthersNode:
      return "another user's FIFO or device";
    case Refusal::kNotTheirs:
      return "not its owner's file in another user's directory";
    case Refusal::kMovedHere:
      return "a file others may have moved here";
    case Refusal::kUntrustedLink:
      return "a second name that anyone may have made";
    // Both read the same to the user; callers tell them apart by refusal().
    case Refusal::kChanged:
    case Refusal::kGone:
      return "changed between the check and the open";
    case Refusal::kLocked:
      return "locked by another process";
    case Refusal::kKeepsEntries:
      return "a directory that keeps its entries (append-only or immutable)";
    case Refusal::kMountPoint:
      return "a mount point";
    case Refusal::kNoHiddenName:
      return "no free hidden name";
  }
  return {};
}

std::string_view Failure::Cause() const {
  if (refusal_ != Refusal::kNone) return RefusalText(refusal_);
  // The view may point into storage that a later strerror call overwrites, so use or copy it
  // first.
  return std::strerror(err_);
}

}  // namespace ziri
