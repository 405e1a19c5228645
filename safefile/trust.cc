// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/trust.h"

#include "safefile/failure.h"
#include "safefile/who_may.h"

namespace ziri::trust {
namespace {

constexpr unsigned kGroupOrOtherWrite = 0020 | 0002;
constexpr unsigned kSticky = 01000;
constexpr unsigned kAnyWrite = 0222;
constexpr unsigned kMayAdd = kMayWrite | kMaySearch;

// True when `uid` is the known owner `owner` (an overflow id is nobody's).
bool IsOwnedBy(unsigned uid, unsigned owner, const HostFacts& facts) {
  return uid == owner && owner != facts.overflow_uid;
}

bool IsDirectoryOwners(const host::FileInfo& entry,
                       const host::FileInfo& directory,
                       const HostFacts& facts) {
  return IsOwnedBy(entry.uid, directory.uid, facts);
}

Guarded EntryOf(const Found& found) { return {*found.entry, found.entry_acl}; }

Guarded DirectoryOf(const Found& found) {
  return {*found.directory, found.directory_acl};
}

// Who may add entries to `directory`, and so could have put any file, FIFO
// or link there (moved or linked in from anywhere).
Others Adders(const Guarded& directory, const HostFacts& facts) {
  return Others::WhoMay(directory, kMayAdd, facts);
}

// Who could have put the directory `child` at its name in `parent`: anyone
// who may add entries there, but in a sticky parent only its owner, the
// parent's owner or one who may also write `child` (moving a directory to
// another parent rewrites its "..").
Others DirectoryPlacers(const Guarded& parent, const Guarded& child,
                        const HostFacts& facts) {
  if ((parent.info.mode & kSticky) == 0) return Adders(parent, facts);
  Others placers;
  placers.AddUser(parent.info.uid, facts);
  placers.AddUser(child.info.uid, facts);
  Others writers = Others::WhoMay(child, kMayWrite, facts);
  if (!writers.AtMost(child.info.uid, facts)) {
    placers.Add(Adders(parent, facts));
  }
  return placers;
}

// Calls `each(people, holder, above)` for each directory and link of the
// path that someone could have put where it is, with who could have (the
// owners of links with `owners`): `holder` is the directory whose entries
// they may add or rename, `above` directories up from `found.directory`
// (0, the path's last step).
template <typename Each>
void ForEachSteered(const Found& found, const HostFacts& facts, bool owners,
                    Each each) {
  const std::size_t last = found.path.empty() ? 0 : found.path.size() - 1;
  const PathStep* directory = nullptr;
  std::size_t directory_at = 0;
  for (std::size_t at = 0; at < found.path.size(); ++at) {
    const PathStep& step = found.path[at];
    const Guarded here{*step.status, step.acl};
    switch (step.reached) {
      case Reached::kEntry:
        if (directory != nullptr) {
          const Guarded parent{*directory->status, directory->acl};
          each(DirectoryPlacers(parent, here, facts), parent,
               last - directory_at);
        }
        directory = &step;
        directory_at = at;
        break;
      case Reached::kLink: {
        Others placers;
        if (owners) placers.AddUser(step.status->uid, facts);
        if (directory == nullptr) {
          each(placers, here, last - at);
          break;
        }
        const Guarded parent{*directory->status, directory->acl};
        placers.Add(Adders(parent, facts));
        each(placers, parent, last - directory_at);
        break;
      }
      case Reached::kStart:
      case Reached::kParent:
      case Reached::kRoot:
        directory = &step;
        directory_at = at;
        break;
    }
  }
}

// Who could have steered the walk to `found.directory`: whoever could have
// put a directory or a link of the path where it is, or written a link's
// text (the owners of links, with `owners`): the owner of another user's
// link followed stands for those the walk does not hand.
Others Steerers(const Found& found, const HostFacts& facts,
                bool owners = true) {
  Others steerers;
  if (owners && found.link_owner) steerers.AddUser(*found.link_owner, facts);
  ForEachSteered(found, facts, owners,
                 [&](const Others& people, const Guarded&, std::size_t) {
                   steerers.Add(people);
                 });
  return steerers;
}

// A refusal blamed on those who may add entries to `directory`, `above`
// directories up the path (`writers`): on its owner alone where it is
// another user's and no one else may.
Blame DirectoryBlame(const Guarded& directory, std::size_t above,
                     const HostFacts& facts,
                     Blamed writers = Blamed::kWriters) {
  const bool owner_alone =
      IsForeign(directory.info.uid, facts) &&
      Adders(directory, facts).AtMost(directory.info.uid, facts);
  return Blame(owner_alone ? Blamed::kOwner : writers,
               static_cast<unsigned>(above));
}

bool IsAnyone(const Others& people) { return !people.empty(); }

// Whose doing a refusal is that `refused(people)` tells, of the people who
// could have put the object where it is: the nearest directory whose
// people alone are refused, first those who may add entries to
// `found.directory` where they count (`in_directory`), then those who
// could have steered the walk there (`owners` as for Steerers). Where no
// one directory's people are refused alone, the nearest that has any;
// where none has, the directory itself. Blamed on `writers` (or an owner).
template <typename Refused>
Blame BlameFor(const Found& found, const HostFacts& facts, bool in_directory,
               bool owners, Refused refused,
               Blamed writers = Blamed::kWriters) {
  const Guarded directory = DirectoryOf(found);
  if (in_directory && refused(Adders(directory, facts))) {
    return DirectoryBlame(directory, 0, facts, writers);
  }
  std::optional<Blame> alone;
  std::optional<Blame> any;
  ForEachSteered(
      found, facts, owners,
      [&](const Others& people, const Guarded& holder, std::size_t above) {
        if (people.empty()) return;
        any = DirectoryBlame(holder, above, facts, writers);
        if (refused(people)) alone = any;
      });
  return alone.value_or(
      any.value_or(DirectoryBlame(directory, 0, facts, writers)));
}

bool HasAcl(const host::AccessAcl* acl) {
  return acl != nullptr && acl->state != host::AccessAcl::State::kNone;
}

// Whether anyone at all may read it, an ACL's named entries included.
[[gnu::noinline]] bool AnyoneMayReadThroughAcl(const Found& found,
                                               const HostFacts& facts) {
  Others anyone;
  anyone.AddUser(facts.overflow_uid, facts);
  return anyone.AllMay(EntryOf(found), kMayRead, facts);
}

bool IsReadableByAll(const Found& found, const HostFacts& facts) {
  const host::FileInfo& entry = *found.entry;
  if (!entry.is_regular || entry.links != 1) return false;
  // Without an ACL: its owning group and other may read it.
  if (!HasAcl(found.entry_acl)) return (entry.mode & 0044) == 0044;
  return AnyoneMayReadThroughAcl(found, facts);
}

// Whether anyone but the trusted may add entries to the directory.
bool OthersMayAdd(const Found& found, const HostFacts& facts) {
  const host::FileInfo& directory = *found.directory;
  if (HasAcl(found.directory_acl)) {
    return !Adders(DirectoryOf(found), facts).empty();
  }
  return IsForeign(directory.uid, facts) || (directory.mode & 0030) == 0030 ||
         (directory.mode & 0003) == 0003;
}

// A file in another user's directory is used only where it is theirs or
// anyone may read it: that user may have put anything there.
bool IsNotTheirs(const Found& found, const HostFacts& facts) {
  return IsForeign(found.directory->uid, facts) &&
         !IsDirectoryOwners(*found.entry, *found.directory, facts) &&
         !IsReadableByAll(found, facts);
}

bool HasOverflowId(const host::FileInfo& entry, const HostFacts& facts) {
  return entry.uid == facts.overflow_uid || entry.gid == facts.overflow_gid;
}

// The permission bits a replacement takes: an ACL's owner, owning-group
// (through the mask) and other entries, never the mask itself, less what a
// named entry withholds, so that no one may do more than before.
unsigned IdentityMode(const Found& found) {
  if (!HasAcl(found.entry_acl)) return found.entry->mode & 0777;
  const Classes classes = ClassesOf(EntryOf(found));
  const unsigned named = classes.named_rights & classes.mask;
  return classes.owner_rights << 6 | (classes.group_rights & named) << 3 |
         (classes.other_rights & named);
}

// Whether `uid` may look names up in the directory, in every membership.
bool MaySearch(unsigned uid, const Found& found, const HostFacts& facts) {
  Others user;
  user.AddUser(uid, facts);
  return user.AllMay(DirectoryOf(found), kMaySearch, facts);
}

// A judgement of `verdict` alone: no refusal, nothing forbidden or taken.
Judgement JudgementOf(Verdict verdict) {
  Judgement judged;
  judged.verdict = verdict;
  return judged;
}

Judgement Refuse(Refusal why, Blame blame = {}) {
  Judgement judged = JudgementOf(Verdict::kRefuse);
  judged.refusal = why;
  judged.blame = blame;
  return judged;
}

LinkVerdict RefuseLink(Refusal why, Blame blame) {
  return {why, blame, std::nullopt};
}

// A refusal that is the doing of a link's owner (behind another user's
// link, that one's), and one of the file's own mode.
constexpr Blame kLinkOwners(Blamed::kLinkOwner);
constexpr Blame kItsMode(Blamed::kFileMode);

LinkVerdict FollowBinding(std::optional<unsigned> owner) {
  return {Refusal::kNone, {}, owner};
}

// Whether each of `steerers` could make the batch in the directory
// themselves, replacing `found.entry` where there is one.
bool AllMayMake(const Others& steerers, const Found& found,
                const HostFacts& facts) {
  if (!steerers.AllMay(DirectoryOf(found), kMayAdd, facts)) return false;
  if (found.entry == nullptr || (found.directory->mode & kSticky) == 0) {
    return true;
  }
  return steerers.AtMost(found.directory->uid, facts) ||
         steerers.AtMost(found.entry->uid, facts);
}

// How the batch may be written, once the steerers of its directory may make
// it there.
Judgement JudgeWriteHere(const Found& found, const Others& steerers,
                         const HostFacts& facts) {
  const host::FileInfo& directory = *found.directory;
  Judgement new_file = JudgementOf(Verdict::kReplaceTakingNothing);
  const bool others_add = OthersMayAdd(found, facts);
  if (others_add) new_file.forbidden_mode = kGroupOrOtherWrite;
  if (found.entry == nullptr) return new_file;
  Others placers;
  if (others_add) placers = Adders(DirectoryOf(found), facts);
  if (!steerers.empty()) placers.Add(steerers);
  const host::FileInfo& entry = *found.entry;
  if (entry.is_directory) return Refuse(Refusal::kIsDirectory);
  // A read-only batch is kept where it says something: ours, or the
  // directory owner's. Another user's plain file is replaced as any other.
  if ((entry.mode & kAnyWrite) == 0 &&
      (!entry.is_regular || !IsForeign(entry.uid, facts) ||
       IsDirectoryOwners(entry, directory, facts))) {
    return Refuse(Refusal::kReadOnly, kItsMode);
  }
  if (!entry.is_regular) {
    if (!TrustsSpelling(entry, directory, facts)) {
      return Refuse(Refusal::kOthersNode,
                    DirectoryBlame(DirectoryOf(found), 0, facts));
    }
    if (IsNotTheirs(found, facts)) {
      return Refuse(Refusal::kNotTheirs, Blame(Blamed::kOwner));
    }
    if (!placers.empty() && entry.links > 1) {
      return Refuse(Refusal::kUntrustedLink,
                    BlameFor(found, facts, others_add, true, IsAnyone));
    }
    auto may_not_write = [&](const Others& people) {
      return !people.AllMay(EntryOf(found), kMayWrite, facts);
    };
    if (may_not_write(placers)) {
      return Refuse(Refusal::kMovedHere,
                    BlameFor(found, facts, others_add, true, may_not_write));
    }
    return JudgementOf(Verdict::kOpenNode);
  }
  if (entry.links > 1) {
    // Where no one else could have put it there, the other names are ours
    // to keep up to date; elsewhere anyone may have made them.
    if (placers.empty()) return JudgementOf(Verdict::kWriteInPlace);
    new_file.other_names = entry.links - 1;
    return new_file;
  }
  // Nor does one whose ACL could not be read: no one can say what it lends.
  if (HasOverflowId(entry, facts) ||
      (found.entry_acl != nullptr &&
       found.entry_acl->state == host::AccessAcl::State::kUnreadable)) {
    return new_file;
  }
  // Only where no one but its owner could have put it there does the old
  // file lend the new one its owner, mode and ACL.
  if (!(placers.empty() || placers.AtMost(entry.uid, facts)) ||
      !TrustsSpelling(entry, directory, facts) || IsNotTheirs(found, facts)) {
    return new_file;
  }
  Judgement judged = JudgementOf(Verdict::kReplaceTakingIdentity);
  judged.identity_mode = IdentityMode(found);
  judged.takes_acl = found.entry_acl != nullptr &&
                     found.entry_acl->state == host::AccessAcl::State::kEntries;
  return judged;
}

}  // namespace

bool IsOpenToOthers(const host::FileInfo& directory, const HostFacts& facts) {
  return !Adders({directory, nullptr}, facts).empty();
}

bool IsShared(const host::FileInfo& directory) {
  return (directory.mode & kSticky) && (directory.mode & kGroupOrOtherWrite);
}

bool TrustsSpelling(const host::FileInfo& entry,
                    const host::FileInfo& directory, const HostFacts& facts) {
  return !IsShared(directory) || !IsForeign(entry.uid, facts) ||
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
    return RefuseLink(Refusal::kOthersLink,
                      DirectoryBlame(DirectoryOf(found), 0, facts));
  }
  // Behind another user's link, what that user could not look up tells
  // them nothing: the same refusal as for a name that is not there.
  if (link_owner && !MaySearch(*link_owner, found, facts)) {
    return RefuseLink(Refusal::kOthersLink, kLinkOwners);
  }
  // Whoever could have put the link where it is chose what it leads to;
  // its second names add no one (anyone who may add entries may link it).
  Others placers = Steerers(found, facts, false);
  placers.Add(Adders(DirectoryOf(found), facts));
  unsigned owner = link.uid;
  if (!IsForeign(link.uid, facts)) {
    // Our own link proves nothing where someone else may have put it on its
    // name, unless that is the directory's owner alone: it is then as good
    // as theirs.
    if (placers.empty()) return FollowBinding(link_owner);
    if (!IsForeign(directory.uid, facts)) {
      return RefuseLink(Refusal::kMovedHere,
                        BlameFor(found, facts, true, false, IsAnyone));
    }
    auto beside_its_owner = [&](const Others& people) {
      return !people.AtMost(directory.uid, facts);
    };
    if (beside_its_owner(placers)) {
      return RefuseLink(Refusal::kOthersLink,
                        BlameFor(found, facts, true, false, beside_its_owner));
    }
    owner = directory.uid;
  }
  // Another user's link is followed only where no one else could have put
  // it: where others than the directory's owner may add entries, anyone of
  // them may have moved it in. Nothing can belong to two other users.
  if (!MaySearch(owner, found, facts)) {
    return RefuseLink(Refusal::kOthersLink, kLinkOwners);
  }
  auto beside_owner = [&](const Others& people) {
    return !people.AtMost(owner, facts);
  };
  if (beside_owner(placers)) {
    const bool moved = !placers.AtMost(directory.uid, facts) &&
                       owner != facts.overflow_uid &&
                       directory.uid != facts.overflow_uid;
    return RefuseLink(moved ? Refusal::kMovedHere : Refusal::kOthersLink,
                      BlameFor(found, facts, true, false, beside_owner));
  }
  if (link_owner && !IsOwnedBy(owner, *link_owner, facts)) {
    return RefuseLink(Refusal::kOthersLink, kLinkOwners);
  }
  return FollowBinding(owner);
}

Judgement JudgeRead(const Found& found, const HostFacts& facts) {
  if (found.link_owner) {
    // Only that user's file in that user's directory; nothing else is told.
    const unsigned owner = *found.link_owner;
    if (found.entry == nullptr || !IsOwnedBy(found.entry->uid, owner, facts)) {
      return Refuse(Refusal::kOthersLink, kLinkOwners);
    }
    if (found.directory == nullptr) return JudgementOf(Verdict::kAskDirectory);
    if (!IsOwnedBy(found.directory->uid, owner, facts)) {
      return Refuse(Refusal::kOthersLink, kLinkOwners);
    }
  }
  if (found.entry == nullptr) return JudgementOf(Verdict::kMissing);
  const host::FileInfo& entry = *found.entry;
  if (entry.is_directory) return Refuse(Refusal::kIsDirectory);
  if (IsReadableByAll(found, facts)) return JudgementOf(Verdict::kRead);
  if (found.directory == nullptr) return JudgementOf(Verdict::kAskDirectory);
  Others placers = Steerers(found, facts);
  placers.Add(Adders(DirectoryOf(found), facts));
  if (!placers.empty() && entry.links > 1) {
    return Refuse(Refusal::kUntrustedLink,
                  BlameFor(found, facts, true, true, IsAnyone));
  }
  if (IsNotTheirs(found, facts)) {
    return Refuse(Refusal::kNotTheirs, Blame(Blamed::kOwner));
  }
  // Only what everyone who could have put it there could read anyway; a
  // node may act when it is opened: only its owner may have put it there.
  auto unvouched = [&](const Others& people) {
    return entry.is_regular ? !people.AllMay(EntryOf(found), kMayRead, facts)
                            : !people.AtMost(entry.uid, facts);
  };
  if (unvouched(placers)) {
    if (found.link_owner) return Refuse(Refusal::kOthersLink, kLinkOwners);
    // A file that all of them could read would have been read.
    return Refuse(
        Refusal::kMovedHere,
        BlameFor(found, facts, true, true, unvouched,
                 entry.is_regular ? Blamed::kNonReaders : Blamed::kWriters));
  }
  return JudgementOf(Verdict::kRead);
}

Judgement JudgeWrite(const Found& found, const HostFacts& facts) {
  if (found.directory == nullptr) return JudgementOf(Verdict::kAskDirectory);
  // Behind another user's link nothing is opened or made in a directory
  // that is not theirs; a file there that is not theirs may only be
  // replaced, as they could replace it themselves, and whatever else it is
  // is not told.
  if (found.link_owner &&
      !IsOwnedBy(found.directory->uid, *found.link_owner, facts)) {
    return Refuse(Refusal::kOthersLink, kLinkOwners);
  }
  Others steerers;
  if (found.link_owner || !found.path.empty()) {
    steerers = Steerers(found, facts);
  }
  if (!steerers.empty() && !AllMayMake(steerers, found, facts) &&
      IsForeign(found.directory->uid, facts)) {
    if (found.link_owner) return Refuse(Refusal::kOthersLink, kLinkOwners);
    return Refuse(
        Refusal::kMovedHere,
        BlameFor(found, facts, false, true, [&](const Others& people) {
          return !AllMayMake(people, found, facts);
        }));
  }
  Judgement judged = JudgeWriteHere(found, steerers, facts);
  if (found.link_owner && found.entry != nullptr &&
      !IsOwnedBy(found.entry->uid, *found.link_owner, facts) &&
      judged.verdict != Verdict::kReplaceTakingIdentity &&
      judged.verdict != Verdict::kReplaceTakingNothing) {
    return Refuse(Refusal::kOthersLink, kLinkOwners);
  }
  return judged;
}

}  // namespace ziri::trust
