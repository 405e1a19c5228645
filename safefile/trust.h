// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Whom to believe about a file: the one place that decides it, from what
// the walk found and who asks. No system call and no global: the caller
// hands in the status and access ACL of the entry and of its directory, the
// path that led there, the owner of another user's link followed on the
// way, and the facts of the host.
//
// The rule. Root and the effective user are trusted; nobody else is, and
// an overflow id is never trusted and may stand for anyone else. Who is in
// a group is never known, so what holds must hold for every membership.
// Anyone who may add entries to a directory (write and search it, by its
// mode and ACL) could have put any file, FIFO or link at any free name
// there, moved or linked in from anywhere, sticky or not; a directory only
// from among its parent's entries, unless they may write it too. Of what
// the run does with an object, everyone who could have put it, or a
// directory or link on its path, where it is:
//  - Read: could read it themselves, for it to be copied into the batch
//    (a FIFO or device: only its owner could have put it there).
//  - Write: could write it themselves, for the run to write through it (in
//    place, a node, or a replacement's fallback); could make the batch in
//    its directory themselves, for it to be made there, unless the
//    directory is a trusted user's own, and then only as a new file that
//    takes nothing. A replacement takes the old file's owner, group, mode
//    and ACL only where no one but its owner could have put it there.
//  - Kept: what it takes lets no one do more than the old file let them:
//    its ACL (`takes_acl`), and where that cannot be set `identity_mode`,
//    the ACL's owner, owning-group and other entries (never the mask), less
//    what a named entry withholds.
//  - Nothing told: behind another user's link only that user's objects are
//    used, and everything else ends in the same refusal.
// Beyond these, a second name is refused where others may add entries
// (a hand-off, node or link), and a spelling of another user's loses to
// ours or the directory owner's in a shared directory (sticky, writable by
// its group or others).
// A refusal says whose doing it is, for the words that tell a sysop what
// to do: the people who may add entries to the nearest directory of the
// path whose people alone would make it, the entry's own first (its owner
// alone, where it is another user's), the owner of another user's link,
// or the file's own mode.
//
// Examples (root runs; zatk and zvic are other users, both maybe in zbbs):
//   root's 0755 out/, root's ZIRI.BAT, one name     replace, taking its mode
//   root's 0755 out/, ZIRI.BAT with two names       write it in place
//   root's 0755 out/, ZIRI.BAT with u:zvic:rw-      replace, taking its ACL
//   root:zbbs 0775 spool, root's ZIRI.BAT           replace, taking nothing
//   root:zbbs 1775 spool, root's ZIRI.BAT           replace, taking nothing
//   root:zbbs 0775 spool, root's 0600 dobbs.bat     refused: may be moved
//   root:zbbs 3775 spool, root's 0600 dobbs.bat     refused: may be moved
//   0755 spool with u:zatk:rwx, root's 0640 dobbs   refused: may be moved
//   root:zbbs 0775 spool, mailer:zbbs 0640 dobbs    read
//   root:zbbs 0775 spool, 0644 dobbs with u:zatk:-  refused: may be moved
//   root:zbbs 0775 spool, root's link ZIRI.BAT      refused: may be moved
//   1777 /tmp, root's own link ZIRI.BAT             refused: may be moved
//   1777 /tmp, zatk's link ZIRI.BAT                 refused: another's link
//   zatk's 0755 dir, zvic's link                    refused: another's link
//   1777 /tmp, ZIRI.BAT with two names              replace, taking nothing
//   zatk's 0755 dir, zatk's ZIRI.BAT                replace, taking its owner
//   zatk's link to root's 0700 directory            refused: another's link
#ifndef ZIRI_SAFEFILE_TRUST_H_
#define ZIRI_SAFEFILE_TRUST_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "host/access_acl.h"
#include "host/fs.h"
#include "safefile/failure.h"
#include "safefile/trusted_ids.h"

namespace ziri::trust {

// How the walk reached an object on its path from the step before it.
enum class Reached : std::uint8_t {
  kStart,   // Where the walk began (the current directory, or "/" of an
            // absolute name): vouched for by whoever ran the program there,
            // with all that lies above it.
  kEntry,   // A directory, an entry of the directory before it.
  kParent,  // A directory, ".." of the directory before it.
  kRoot,    // "/", where an absolute link's target begins.
  kLink,    // A symbolic link, an entry of the directory before it, followed:
            // its target goes on from that directory, or from a kRoot step.
};

// One object on the path: its status, its access ACL, how it was reached.
struct PathStep {
  const host::FileInfo* status = nullptr;
  const host::AccessAcl* acl = nullptr;  // Null: it has none.
  Reached reached = Reached::kStart;
};

// What the walk found: the entry, its directory where it was asked for, the
// owner of another user's link followed on the way, their access ACLs, and
// the path that led to the directory.
struct Found {
  const host::FileInfo* entry = nullptr;      // Null: the name does not exist.
  const host::FileInfo* directory = nullptr;  // Null: not asked for yet.
  std::optional<unsigned> link_owner;
  const host::AccessAcl* entry_acl = nullptr;      // Null: it has none.
  const host::AccessAcl* directory_acl = nullptr;  // Null: it has none.
  // From where the walk began down to `directory`, which is its last step
  // (a kLink step is the link itself, before what its target reached).
  // Empty: nothing is known above `directory`, which is judged as where the
  // walk began; `link_owner` then stands for the links followed.
  std::span<const PathStep> path = {};
};

// True when `uid` is neither root nor the effective user (an overflow id
// always is).
inline bool IsForeign(unsigned uid, const HostFacts& facts) {
  return !IsTrusted(uid, facts);
}

// True for a directory (its ACL unknown) where someone other than root and
// the effective user may add entries: it owns it, or its group or other may
// write and search it.
bool IsOpenToOthers(const host::FileInfo& directory, const HostFacts& facts);

// True for a sticky directory writable by its group or by others.
bool IsShared(const host::FileInfo& directory);

// Whether `entry`'s spelling may be taken in `directory` without looking
// for another: anywhere but in a shared directory, and there ours or the
// directory owner's.
bool TrustsSpelling(const host::FileInfo& entry,
                    const host::FileInfo& directory, const HostFacts& facts);

// One of several spellings of a name, as the walk looked it up for
// ChooseSpelling: its status and the facts to judge it by; no status where
// it is gone.
struct SpellingLookedUp {
  const host::FileInfo* status = nullptr;
  const HostFacts* facts = nullptr;
};

// Which of `count` spellings in `directory` that equal one name without
// regard to ASCII case (in byte order) to take over the usual order (the
// exact spelling, else the first): in a shared directory, where anyone may
// have planted another user's spelling to be picked instead, the first
// that TrustsSpelling; elsewhere none. `look_up(i)` looks the i-th up, and
// is asked in order, no further than the one taken. Returns its index, or
// `count` where none is taken.
template <typename LookUp>
std::size_t ChooseSpelling(std::size_t count, const host::FileInfo& directory,
                           LookUp look_up) {
  if (!IsShared(directory)) return count;
  for (std::size_t i = 0; i < count; ++i) {
    const SpellingLookedUp candidate = look_up(i);
    if (candidate.status != nullptr &&
        TrustsSpelling(*candidate.status, directory, *candidate.facts)) {
      return i;
    }
  }
  return count;
}

// Whether the walk may list `directory` to match a spelling: always, but
// behind another user's link only in that user's directory.
bool MayList(const host::FileInfo& directory,
             std::optional<unsigned> link_owner, const HostFacts& facts);

// Following the symbolic link `found.entry` in `found.directory` (the
// directory is needed): refused (with the cause), or followed, binding what
// it leads to to `link_owner` from then on.
struct LinkVerdict {
  Refusal refusal = Refusal::kNone;  // kNone: follow it.
  Blame blame;                       // Whose doing the refusal is.
  std::optional<unsigned> link_owner;
};
LinkVerdict JudgeLink(const Found& found, const HostFacts& facts);

// The same, for a link whose directory has no ACL and nothing known above.
inline LinkVerdict JudgeLink(const host::FileInfo& link,
                             const host::FileInfo& directory,
                             std::optional<unsigned> link_owner,
                             const HostFacts& facts) {
  return JudgeLink(
      {.entry = &link, .directory = &directory, .link_owner = link_owner},
      facts);
}

enum class Verdict {
  kAskDirectory,  // The directory's status decides: ask again with it.
  kRefuse,        // `refusal` says why.
  kMissing,       // Nothing to read there.
  kRead,
  kOpenNode,               // A FIFO or device, written where it is.
  kWriteInPlace,           // The file itself, emptied and written.
  kReplaceTakingIdentity,  // A new file with the old one's mode and owner.
  kReplaceTakingNothing,   // A new file of our own (or none was there).
};

struct Judgement {
  Verdict verdict = Verdict::kRefuse;
  Refusal refusal = Refusal::kNone;
  // Replacing a file that has other names: they keep the old bytes.
  unsigned long other_names = 0;
  // Permission bits a new file must not have, whatever the umask.
  unsigned forbidden_mode = 0;
  // kReplaceTakingIdentity: the permission bits the new file takes, and
  // whether it takes the old file's access ACL too. Where the old file has
  // one, the bits come from its owner, owning-group and other entries,
  // never from its mask, less what a named entry withholds: they are what
  // it gets where the ACL cannot be set.
  unsigned identity_mode = 0;
  bool takes_acl = false;
  // Whose doing a refusal is: the nearest directory of the path whose
  // people alone make it, the entry's own first (its owner's alone where
  // it is another user's that no one else may write); behind another
  // user's link, that link's owner's.
  Blame blame;
};

// Whether the hand-off file (or another file to read) may be read; a
// missing name is refused behind another user's link.
Judgement JudgeRead(const Found& found, const HostFacts& facts);

// How the batch may be written: a new one where none exists, in place, as
// a node, or replaced taking its mode and owner or nothing. The directory
// is always needed.
Judgement JudgeWrite(const Found& found, const HostFacts& facts);

// True where a verdict lets the batch itself be written in place when the
// replacement cannot be made.
inline bool AllowsInPlace(Verdict verdict) {
  return verdict == Verdict::kWriteInPlace ||
         verdict == Verdict::kReplaceTakingIdentity;
}

}  // namespace ziri::trust

#endif  // ZIRI_SAFEFILE_TRUST_H_
