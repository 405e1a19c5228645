// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/failure.h"

#include <cstring>

namespace ziri {

// Turns the codes of a failure into the words of a message. Failure::Cause gives what went wrong,
// from this function for a refusal and from the system for an errno; BlamePrefix and BlameSuffix
// go around the blamed directory's name, and RemedyText says what can be done. None of them keeps
// state, and the fixed texts are literals, so those views stay valid for the whole run.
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

std::string_view RemedyText(Blamed who, bool writing) {
  switch (who) {
    case Blamed::kNobody:
      return "";
    case Blamed::kWriters:
      // An OUTDIR is advised only for a write; a read has to be mended where the file is.
      return writing ? "let only its owner write there, or give an OUTDIR "
                       "only you write"
                     : "let only its owner write there";
    // `writing` is not asked here: this blame is about a file to be read.
    case Blamed::kNonReaders:
      return "let only its owner write there, or let all who write there "
             "read the file";
    case Blamed::kOwner:
      return writing ? "give an OUTDIR only you write"
                     : "make the file that user's, or readable by all";
    case Blamed::kLinkOwner:
      return writing ? "remove it, or give another OUTDIR"
                     : "put the file itself there";
    case Blamed::kFileMode:
      return "give it a write bit, or give another OUTDIR";
  }
  return "";
}

std::string_view BlamePrefix(Blamed who) {
  switch (who) {
    case Blamed::kWriters:
    case Blamed::kNonReaders:
      return "others may write ";
    case Blamed::kLinkOwner:
    case Blamed::kFileMode:
      return "in ";
    // kOwner gets its words after the directory instead: "/srv/out is another user's", against
    // "others may write /srv/out" for kWriters.
    default:
      return "";
  }
}

std::string_view BlameSuffix(Blamed who) {
  return who == Blamed::kOwner ? " is another user's" : "";
}

std::string_view Failure::Cause() const {
  // The refusal is asked first because it leaves err_ at 0, for which strerror would give a text
  // for success.
  if (refusal_ != Refusal::kNone) return RefusalText(refusal_);
  // The C library owns this text and a later strerror call may overwrite it, so use the view
  // before then.
  return std::strerror(err_);
}

}  // namespace ziri
