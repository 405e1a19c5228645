// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Whom to believe about a file: the one place that decides it, from what
// the walk found and who asks. No system call and no global: the caller
// hands in the status of the entry and of its directory, the owner of the
// link followed on the way, and the facts of the host.
//
// The rule. Root and the effective user are trusted; so is nobody else.
// A directory is open to others when someone else may add or rename its
// entries: another user owns it, or its group or other write bit is set.
// It is shared when it is sticky and writable by its group or by others.
//
//  - What a name leads to is protected in every directory open to others:
//    a file with a second name there may have been linked by anyone and
//    proves nothing (a hand-off file, FIFO, device or link with one is
//    refused; a batch is replaced and takes nothing from it); in one that
//    is not sticky, anyone who may write it may have moved any entry onto
//    the name, so only what those writers could read anyway is read, only
//    the directory owner's own node is opened where that owner alone
//    writes, and the batch lends the new one nothing unless it is that
//    owner's there; in another user's directory only that user's entry, or
//    a plain file with one name that anyone may read, is used. Our own
//    symbolic link vouches for nothing where it may have been moved: it is
//    refused where others may rename entries, and counts as the owner's
//    link in another user's directory.
//  - The batch's own integrity is protected in a shared directory: a
//    spelling that we or the directory's owner own wins over another
//    user's, another user's symbolic link is refused, and another user's
//    file lends the new batch neither its mode nor its owner.
//  - Behind another user's link only what is that user's is used: the file
//    and its directory, or the directory a new batch is made in; every
//    other outcome is the same refusal, so that nothing is told of it.
//  - An overflow id (the owner the kernel shows where it cannot map one) is
//    nobody: never us, never the directory's owner, never the link's owner,
//    and a file that has one lends a new batch nothing.
//  - A new batch in a directory open to others gets no group or other
//    write bit.
//
// Examples (root runs; zatk is another user):
//   root's 0755 out/, root's ZIRI.BAT, one name     replace, taking its mode
//   root's 0755 out/, ZIRI.BAT with two names       write it in place
//   root:zbbs 0775 spool, root's ZIRI.BAT           replace, taking nothing
//   root:zbbs 0775 spool, root's 0600 dobbs.bat     refused: may be moved
//   root:zbbs 0775 spool, mailer:zbbs 0640 dobbs    read
//   root:zbbs 0775 spool, root's link ZIRI.BAT      refused: may be moved
//   1777 /tmp, zatk's link ZIRI.BAT                 refused: another's link
//   1777 /tmp, ZIRI.BAT with two names              replace, taking nothing
//   zatk's 0755 dir, zatk's ZIRI.BAT                replace, taking its owner
//   zatk's link to root's 0700 directory            refused: another's link
#ifndef ZIRI_SAFEFILE_TRUST_H_
#define ZIRI_SAFEFILE_TRUST_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "host/access_acl.h"
#include "host/fs.h"
#include "safefile/failure.h"

namespace ziri::trust {

// The owner the kernel shows where it cannot map one, unless set otherwise.
inline constexpr unsigned kDefaultOverflowId = 65534;

// Who asks, and the ids that stand for nobody.
struct HostFacts {
  unsigned effective_uid = 0;
  unsigned overflow_uid = kDefaultOverflowId;
  unsigned overflow_gid = kDefaultOverflowId;
};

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
bool IsForeign(unsigned uid, const HostFacts& facts);

// True for a directory where someone other than root and the effective user
// may add or rename entries.
bool IsOpenToOthers(const host::FileInfo& directory, const HostFacts& facts);

// True for a sticky directory writable by its group or by others.
bool IsShared(const host::FileInfo& directory);

// Whether `entry`'s spelling may be taken in `directory` without looking
// for another: anywhere but in a shared directory, and there ours or the
// directory owner's.
bool TrustsSpelling(const host::FileInfo& entry,
                    const host::FileInfo& directory, const HostFacts& facts);

// Whether the walk may list `directory` to match a spelling: always, but
// behind another user's link only in that user's directory.
bool MayList(const host::FileInfo& directory,
             std::optional<unsigned> link_owner, const HostFacts& facts);

// Following the symbolic link `found.entry` in `found.directory` (the
// directory is needed): refused (with the cause), or followed, binding what
// it leads to to `link_owner` from then on.
struct LinkVerdict {
  Refusal refusal = Refusal::kNone;  // kNone: follow it.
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
  // never from its mask: they are what it gets where the ACL cannot be set.
  unsigned identity_mode = 0;
  bool takes_acl = false;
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
