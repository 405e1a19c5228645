// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/trust.h"

#include "safefile/failure.h"

namespace ziri::trust {
namespace {

constexpr unsigned kGroupOrOtherWrite = 0020 | 0002;
constexpr unsigned kOtherWrite = 0002;
constexpr unsigned kGroupRead = 0040;
constexpr unsigned kOtherRead = 0004;
constexpr unsigned kSticky = 01000;
constexpr unsigned kAnyWrite = 0222;

bool IsOurs(unsigned uid, const HostFacts& facts) {
  return uid == facts.effective_uid && uid != facts.overflow_uid;
}

// True when `uid` is the known owner `owner` (an overflow id is nobody's).
bool IsOwnedBy(unsigned uid, unsigned owner, const HostFacts& facts) {
  return uid == owner && owner != facts.overflow_uid;
}

bool IsDirectoryOwners(const host::FileInfo& entry,
                       const host::FileInfo& directory,
                       const HostFacts& facts) {
  return IsOwnedBy(entry.uid, directory.uid, facts);
}

bool OnlyItsOwnerWrites(const host::FileInfo& directory) {
  return (directory.mode & kGroupOrOtherWrite) == 0;
}

// True where others may rename any entry onto any name: open to them and
// not sticky.
bool OthersMayRename(const host::FileInfo& directory, const HostFacts& facts) {
  return IsOpenToOthers(directory, facts) && (directory.mode & kSticky) == 0;
}

// True where no one but the owner of `directory`, who owns `entry` too, may
// have moved `entry` onto its name.
bool OnlyItsOwnerMoves(const host::FileInfo& entry,
                       const host::FileInfo& directory,
                       const HostFacts& facts) {
  return IsDirectoryOwners(entry, directory, facts) &&
         OnlyItsOwnerWrites(directory);
}

// A plain file with one name that anyone may read: reading it tells no
// one anything they could not read themselves.
bool IsReadableByAll(const host::FileInfo& entry) {
  return entry.is_regular && entry.links == 1 && (entry.mode & kOtherRead);
}

// Whether everyone who may have moved `entry` onto its name in `directory`,
// a directory others may rename entries in, could read it anyway (a file
// anyone may read never gets this far).
bool MoversCouldRead(const host::FileInfo& entry,
                     const host::FileInfo& directory, const HostFacts& facts) {
  if (OnlyItsOwnerMoves(entry, directory, facts)) return true;
  return (entry.mode & kGroupRead) && entry.gid == directory.gid &&
         entry.gid != facts.overflow_gid && (directory.mode & kOtherWrite) == 0;
}

// A file in another user's directory is used only where it is theirs or
// anyone may read it: that user may have put anything there.
bool IsNotTheirs(const host::FileInfo& entry, const host::FileInfo& directory,
                 const HostFacts& facts) {
  return IsForeign(directory.uid, facts) &&
         !IsDirectoryOwners(entry, directory, facts) && !IsReadableByAll(entry);
}

bool HasOverflowId(const host::FileInfo& entry, const HostFacts& facts) {
  return entry.uid == facts.overflow_uid || entry.gid == facts.overflow_gid;
}

Judgement Give(Verdict verdict) {
  Judgement judged;
  judged.verdict = verdict;
  return judged;
}

Judgement Refuse(Refusal why) {
  Judgement judged = Give(Verdict::kRefuse);
  judged.refusal = why;
  return judged;
}

LinkVerdict RefuseLink(Refusal why) { return {why, std::nullopt}; }

LinkVerdict FollowBinding(std::optional<unsigned> owner) {
  return {Refusal::kNone, owner};
}

// How the batch may be written, where it was reached directly.
Judgement JudgeWriteHere(const Found& found, const HostFacts& facts) {
  const host::FileInfo& directory = *found.directory;
  const bool open = IsOpenToOthers(directory, facts);
  Judgement new_file = Give(Verdict::kReplaceTakingNothing);
  if (open) new_file.forbidden_mode = kGroupOrOtherWrite;
  if (found.entry == nullptr) return new_file;
  const host::FileInfo& entry = *found.entry;
  if (entry.is_directory) return Refuse(Refusal::kIsDirectory);
  if ((entry.mode & kAnyWrite) == 0) return Refuse(Refusal::kReadOnly);
  if (!entry.is_regular) {
    if (!TrustsSpelling(entry, directory, facts)) {
      return Refuse(Refusal::kOthersNode);
    }
    if (IsNotTheirs(entry, directory, facts))
      return Refuse(Refusal::kNotTheirs);
    if (open && entry.links > 1) return Refuse(Refusal::kUntrustedLink);
    if (OthersMayRename(directory, facts) &&
        !OnlyItsOwnerMoves(entry, directory, facts)) {
      return Refuse(Refusal::kMovedHere);
    }
    return Give(Verdict::kOpenNode);
  }
  if (entry.links > 1) {
    // Where no one else may add entries, the other names are ours to keep
    // up to date; elsewhere anyone may have made them.
    if (!open) return Give(Verdict::kWriteInPlace);
    new_file.other_names = entry.links - 1;
    return new_file;
  }
  if (HasOverflowId(entry, facts)) return new_file;
  // Where no one else may add or rename entries, the old file is ours to
  // trust; elsewhere it must not have been planted or moved there.
  if (!open) return Give(Verdict::kReplaceTakingIdentity);
  const bool lends_identity = TrustsSpelling(entry, directory, facts) &&
                              !IsNotTheirs(entry, directory, facts) &&
                              !(OthersMayRename(directory, facts) &&
                                !OnlyItsOwnerMoves(entry, directory, facts));
  return lends_identity ? Give(Verdict::kReplaceTakingIdentity) : new_file;
}

}  // namespace

bool IsForeign(unsigned uid, const HostFacts& facts) {
  return uid != 0 && !IsOurs(uid, facts);
}

bool IsOpenToOthers(const host::FileInfo& directory, const HostFacts& facts) {
  return IsForeign(directory.uid, facts) || !OnlyItsOwnerWrites(directory);
}

bool IsShared(const host::FileInfo& directory) {
  return (directory.mode & kSticky) && !OnlyItsOwnerWrites(directory);
}

bool TrustsSpelling(const host::FileInfo& entry,
                    const host::FileInfo& directory, const HostFacts& facts) {
  return !IsShared(directory) || IsOurs(entry.uid, facts) ||
         IsDirectoryOwners(entry, directory, facts);
}

bool MayList(const host::FileInfo& directory,
             std::optional<unsigned> link_owner, const HostFacts& facts) {
  return !link_owner || IsOwnedBy(directory.uid, *link_owner, facts);
}

LinkVerdict JudgeLink(const Found& found, const HostFacts& facts) {
  const host::FileInfo& link = *found.entry;
  const host::FileInfo& directory = *found.directory;
  const std::optional<unsigned> link_owner = found.link_owner;
  if (!TrustsSpelling(link, directory, facts)) {
    return RefuseLink(Refusal::kOthersLink);
  }
  if (link.links > 1 && IsOpenToOthers(directory, facts)) {
    return RefuseLink(Refusal::kUntrustedLink);
  }
  unsigned owner = link.uid;
  if (!IsForeign(link.uid, facts)) {
    // Our own link proves nothing where someone else may have moved it onto
    // its name: where others may rename entries it is refused, and in
    // another user's directory it is as good as that user's.
    if (OthersMayRename(directory, facts) && !OnlyItsOwnerWrites(directory)) {
      return RefuseLink(Refusal::kMovedHere);
    }
    if (!IsForeign(directory.uid, facts)) return FollowBinding(link_owner);
    owner = directory.uid;
  }
  // Nothing can belong to two other users.
  if (link_owner && !IsOwnedBy(owner, *link_owner, facts)) {
    return RefuseLink(Refusal::kOthersLink);
  }
  return FollowBinding(owner);
}

Judgement JudgeRead(const Found& found, const HostFacts& facts) {
  if (found.link_owner) {
    // Only that user's file in that user's directory; nothing else is told.
    const unsigned owner = *found.link_owner;
    if (found.entry == nullptr || !IsOwnedBy(found.entry->uid, owner, facts)) {
      return Refuse(Refusal::kOthersLink);
    }
    if (found.directory == nullptr) return Give(Verdict::kAskDirectory);
    if (!IsOwnedBy(found.directory->uid, owner, facts)) {
      return Refuse(Refusal::kOthersLink);
    }
  }
  if (found.entry == nullptr) return Give(Verdict::kMissing);
  const host::FileInfo& entry = *found.entry;
  if (entry.is_directory) return Refuse(Refusal::kIsDirectory);
  if (IsReadableByAll(entry)) return Give(Verdict::kRead);
  if (found.directory == nullptr) return Give(Verdict::kAskDirectory);
  const host::FileInfo& directory = *found.directory;
  const bool open = IsOpenToOthers(directory, facts);
  if (open && entry.links > 1) return Refuse(Refusal::kUntrustedLink);
  if (IsNotTheirs(entry, directory, facts)) return Refuse(Refusal::kNotTheirs);
  if (OthersMayRename(directory, facts)) {
    // A node may act when it is opened: only its directory owner's, there
    // where no one else may move it.
    const bool vouched = entry.is_regular
                             ? MoversCouldRead(entry, directory, facts)
                             : OnlyItsOwnerMoves(entry, directory, facts);
    if (!vouched) return Refuse(Refusal::kMovedHere);
  }
  return Give(Verdict::kRead);
}

Judgement JudgeWrite(const Found& found, const HostFacts& facts) {
  if (found.directory == nullptr) return Give(Verdict::kAskDirectory);
  if (!found.link_owner) {
    Judgement judged = JudgeWriteHere(found, facts);
    if (judged.verdict == Verdict::kReplaceTakingIdentity) {
      judged.identity_mode = found.entry->mode & 0777;
    }
    return judged;
  }
  // Behind another user's link nothing is opened or made in a directory
  // that is not theirs; a file there that is not theirs may only be
  // replaced, as they could replace it themselves, and whatever else it is
  // is not told.
  const unsigned owner = *found.link_owner;
  if (!IsOwnedBy(found.directory->uid, owner, facts)) {
    return Refuse(Refusal::kOthersLink);
  }
  Judgement judged = JudgeWriteHere(found, facts);
  if (judged.verdict == Verdict::kReplaceTakingIdentity) {
    judged.identity_mode = found.entry->mode & 0777;
  }
  if (found.entry != nullptr && !IsOwnedBy(found.entry->uid, owner, facts) &&
      judged.verdict != Verdict::kReplaceTakingIdentity &&
      judged.verdict != Verdict::kReplaceTakingNothing) {
    return Refuse(Refusal::kOthersLink);
  }
  return judged;
}

}  // namespace ziri::trust
