// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The walk from a DOS name to the object it names on this host: one
// component at a time from a held directory descriptor, each object judged
// by the status of what was opened, so that nothing is looked up twice by a
// name that another user may change meanwhile.
#ifndef ZIRI_SAFEFILE_NAME_WALK_H_
#define ZIRI_SAFEFILE_NAME_WALK_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/fs.h"
#include "safefile/failure.h"
#include "safefile/trust.h"

namespace ziri {

// A directory or link on the way to where a walk ended, as the trust rule
// takes it.
struct WalkedStep {
  unsigned mode;
  unsigned uid;
  unsigned gid;
  trust::Reached reached;
  // Its access ACL, read where its group bits let someone write it (as
  // only then can an entry of the ACL); null for none.
  const host::AccessAcl* acl;
  // Where its name ends in the walk's `path`.
  std::uint8_t path_end;
};
static_assert(kMaxNameShown <= 255, "a step's path_end holds any end");
inline constexpr int kMaxWalkedSteps = 6;
static_assert(kMaxWalkedSteps + 1 <= Blame::kMaxAbove,
              "a blame reaches every directory handed to the trust rule");

// Where a walk ended: the directory that holds (or is to hold) the final
// entry, and that entry.
struct WalkedName {
  // The directory, held open; none for the current directory.
  host::UniqueFd directory;
  // The final entry's spelling in `directory`; never a link.
  std::string name;
  // The path as it was resolved, for messages: its first kMaxNameShown
  // bytes, the held directory's first `path_to_directory` of them.
  std::string path;
  std::size_t path_to_directory = 0;
  // The final entry's spelling came from a link's target, as it is spelt.
  bool last_literal = false;
  bool exists = false;
  // Its status, when it exists; walked for writing, with its attributes.
  host::FileInfo entry;
  bool for_writing = false;
  // Set when another user's symbolic link was followed on the way: the
  // object it leads to must belong to that user (the file itself where it
  // is read or written, the directory where a new file is made).
  std::optional<unsigned> link_owner;
  // The directory's status, once asked (DirectoryStatus).
  bool directory_known = false;
  host::FileInfo directory_info;
  // The access ACLs of the final entry and of the directory, once asked
  // (EntryAcl, DirectoryAcl): read only where a judgement or a replacement
  // rests on them. Null where there is none; left from an earlier entry or
  // directory of the walk unless known.
  bool entry_acl_known = false;
  bool directory_acl_known = false;
  const host::AccessAcl* entry_acl = nullptr;
  const host::AccessAcl* directory_acl = nullptr;
  // The directories on the way to `directory` where someone else could
  // have put what is below them, from the first one whose status the walk
  // took and that counts; how `directory` was reached; and whether there
  // were more than there is room for (then anyone may have steered it).
  // Only the first `step_count` steps are set.
  std::array<WalkedStep, kMaxWalkedSteps> steps;
  std::uint8_t step_count = 0;
  trust::Reached reached = trust::Reached::kStart;
  bool steps_overflowed = false;
  // The first of the steps whose names are in `path`: a link's target from
  // "/" starts the path afresh, and the steps before it ended their names
  // in the old one.
  std::uint8_t first_step_shown = 0;
  // With `link_owner`, the path of the directory that holds that link, its
  // first `link_directory_length` bytes: all that messages tell of the
  // walk from there. Set only then (last, as the steps: nothing zeroes it).
  std::uint8_t link_directory_length;
  char link_directory[kMaxNameShown];

  int dirfd() const { return directory.AsDirectory(); }
};

// Whose doing `failure` is, of the walk of `walked` or of a verdict on what
// it found: as the failure says, but behind another user's link its one
// refusal is that link's owner's.
Blame BlameOf(Failure failure, const WalkedName& walked);

// The directory that `blame` names, for a refusal of the walk of `walked`
// or of a verdict on what it found, as its path was resolved ("." for the
// current directory); none where it may not be told (behind another user's
// link, any but the one that holds that link) or the path no longer shows
// it (one before a link to an absolute path).
std::optional<std::string_view> BlamedDirectory(const WalkedName& walked,
                                                Blame blame);

// Where a walk failed with ENOENT at a directory on the way that does not
// exist, no other user's link followed, for messages: that component as
// spelt, the target of the link that spelt it (none where the name walked
// did), and its offset in that target or name. The walk's `directory` then
// holds the directory it was looked for in, its `path` that directory's
// path.
struct MissingOnTheWay {
  std::string_view name;  // The name walked, while it is walked.
  std::string component;  // Empty where the walk did not fail so.
  std::string link_target;
  std::size_t at = 0;
};

// The case-blind matches, in byte order, of one name in a listing.
struct Matches {
  std::string_view wanted;
  std::vector<std::string> spellings;
};

// What the one listing of the current directory learnt for the name that
// a later walk of the run will look up there: only its matches, not every
// name. Kept by whoever walks twice, and handed to both walks.
struct CurrentDirectoryListing {
  std::string expected;
  bool expecting = false;
  // Set by the listing; cleared once the matches are used.
  bool kept = false;
  Matches matches;
};

// Tells `listing` the name that a later walk of the run will take: the
// first listing of the current directory keeps the matches of that name's
// first component there too, so that the directory is listed once for both.
// Forgets what an earlier call asked for.
void ExpectWalkOf(std::string_view name, CurrentDirectoryListing* listing);

// The status of `walked.directory`, asked at most once. Returns 0 or the
// errno.
int DirectoryStatus(WalkedName& walked, const host::FileInfo** info);

// The access ACL of the existing final entry of `walked`, and of its
// directory (whose status must be known), each read at most once: null for
// none.
const host::AccessAcl* DirectoryAcl(WalkedName& walked);
const host::AccessAcl* EntryAcl(WalkedName& walked);

// Those read so far, as the trust rule takes them: null for none, and for
// one not read (where no verdict rests on it).
inline const host::AccessAcl* KnownEntryAcl(const WalkedName& walked) {
  return walked.entry_acl_known ? walked.entry_acl : nullptr;
}
inline const host::AccessAcl* KnownDirectoryAcl(const WalkedName& walked) {
  return walked.directory_acl_known ? walked.directory_acl : nullptr;
}

// The directory's ACL as the trust rule takes it (its status known): read
// where its group bits, which are an ACL's mask, let someone write it, as
// only then can an entry of the ACL; null for none.
inline const host::AccessAcl* DirectoryAclToJudge(WalkedName& walked) {
  constexpr unsigned kGroupWrite = 0020;
  return (walked.directory_info.mode & kGroupWrite) ? DirectoryAcl(walked)
                                                    : KnownDirectoryAcl(walked);
}
// Room for the path handed to the trust rule, set only as far as PathOf
// hands it.
struct HandedPath {
  HandedPath() {}
  union {
    host::FileInfo infos[kMaxWalkedSteps + 2];
  };
  union {
    trust::PathStep steps[kMaxWalkedSteps + 2];
  };
};

// The path from where the walk began to `directory` (its status), as the
// trust rule takes it, built in `handed`; empty where nothing above
// `directory` counts.
std::span<const trust::PathStep> PathOf(const WalkedName& walked,
                                        const host::FileInfo& directory,
                                        HandedPath* handed);

// Walks a name that passed ApplyFileNameRules. "\" and "/" separate
// components, a leading one means the root, empty components collapse, ".."
// is taken on the held directory. Each component takes the spelling of the
// directory entry that equals it without regard to ASCII case: the exact
// spelling first, then the first match in byte order; with no match it stays
// as it is; in a directory that may be searched but not listed, the upper-
// and then the lower-cased spelling. In a shared directory (sticky, writable
// by its group or others) a spelling that we or the directory's owner own
// wins over another user's. Symbolic links are followed by hand, at most 40
// in a walk, their targets taken as they are spelt, each judged by the
// trust rule (trust.h); behind another user's link no directory but that
// user's is listed. Returns no failure on success; else a drive letter, a
// refused link, the errno of a failed lookup (ENOENT for a directory on the
// way that does not exist), and behind another user's link one refusal for
// all of them.
// A `listing` (none: nothing is kept or used) serves the walks that share
// one listing of the current directory.
Failure WalkDosName(std::string_view name, WalkedName* walked,
                    bool for_writing = false,
                    CurrentDirectoryListing* listing = nullptr);

// Walks `name` as WalkDosName does (no listing kept), for a message after
// that walk failed: where a directory on the way does not exist, tells
// `missing`, and `walked` is as the walk left it.
Failure WalkTellingMissing(std::string_view name, WalkedName* walked,
                           bool for_writing, MissingOnTheWay* missing);

// Looks the final entry of a walk of `name` up again in the directory that
// `walked` holds, as the walk did (listing included; a spelling from a
// link's target as it is spelt), for an entry gone since the walk found
// it. Returns as WalkDosName does.
Failure WalkLastAgain(std::string_view name, WalkedName* walked,
                      CurrentDirectoryListing* listing);

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_NAME_WALK_H_
