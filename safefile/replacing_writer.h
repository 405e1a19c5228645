// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Replacing a target whole: the lines go to a new file in the target's
// directory, which is renamed over the target at the close, so that a run
// that fails leaves the old target as it was.
#ifndef ZIRI_SAFEFILE_REPLACING_WRITER_H_
#define ZIRI_SAFEFILE_REPLACING_WRITER_H_

#include <cstddef>
#include <optional>
#include <string>

#include "host/fs.h"
#include "host/signals.h"
#include "safefile/failure.h"
#include "safefile/name_walk.h"
#include "safefile/result.h"
#include "safefile/write_plan.h"

namespace ziri {

// What may be done where the new file cannot be made or put in place.
enum class Fallback {
  kNothing,
  // The directory takes no new entry (EACCES, EPERM), or the old owner
  // cannot be given to the new file (EPERM; the new file is gone again),
  // or the rename is refused as the target is a mount point (EBUSY): the
  // target itself may be written in place, as its owner would.
  kWriteInPlace,
  // A file to be named as the target itself cannot be made without a name
  // (nothing was made), or nothing can name the one made: the target may
  // be made by its own name.
  kMakeByName,
};

// How a commit ended: done, failed, or not done, with what may be done
// instead (the failure then says why it was not done).
struct [[nodiscard]] CommitOutcome {
  Failure failure;
  Fallback fallback = Fallback::kNothing;
};

// One replacement: a new file made in the target's directory, written,
// then committed to the target's name, or discarded. Valid to discard at
// every point (the new file is removed, its descriptor closed), and
// discarded when destroyed uncommitted; once committed, a discard does
// nothing. `target` must outlive it.
class Replacement {
 public:
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { Discard(); }

  // Makes the new file for `target`: without a name where the file system
  // allows it, else under a hidden name of random letters, created 0600
  // and removed by any signal that ends the run. Where the plan copies the
  // old target's identity it takes the permission bits the plan names
  // (never a set-id or sticky bit) and, where the plan says so, the old
  // one's access ACL (the target's EntryAcl), then its owner and group,
  // before its first byte (a hidden named file takes the bits and the ACL
  // at the commit); where the ACL cannot be set it keeps those bits;
  // otherwise it gets the usual mode less the plan's forbidden bits. On a
  // failure `*fallback` says what may be done instead.
  Failure Create(const WalkedName& target, const WritePlan& plan,
                 Fallback* fallback);

  // The descriptor to write to; -1 when none is open.
  int fd() const { return fd_.get(); }

  // Names the new file (when it has no name yet), closes it and renames it
  // over the target, with every signal held off from the naming to the
  // rename. A file without a name that nothing can name (no capability to
  // name a descriptor, no /proc) is copied to a named hidden file first;
  // one to be named as the target itself is named so, and nothing is
  // renamed. A file without a name is closed only once it is in place, its
  // hidden name forgotten first, and that close cannot fail. Where the
  // file to be named as the target cannot be named (kMakeByName), or the
  // rename is refused as the target is a mount point (kWriteInPlace), the
  // outcome says so and the new file is left as it is, for TakeBytes. On a
  // failure Discard removes what is left.
  CommitOutcome Commit();

  // After a commit that left something to do instead: the new file's
  // bytes, open to be read (a hidden named file opened again by its name,
  // and kChanged where it is not the file made), with the new file given
  // up (its hidden name removed, the signals let through).
  Result<host::UniqueFd> TakeBytes();

  // Removes the new file that was not put in place and closes it, then
  // lets the signals through. Ignores failures.
  void Discard();

 private:
  template <typename Take>
  int TakeHiddenName(Take take);
  Failure MakeNewFile(Fallback* fallback);
  Failure GiveIdentity(const WritePlan& plan, Fallback* fallback);
  int CreateHidden(int* fd);
  CommitOutcome CommitAsTarget(int fd);
  void Remove();
  void ForgetUnnamed();
  int NameByCopy();
  bool KeepAcl(int fd) const { return takes_acl_ && KeepsAcl(fd); }
  bool KeepsAcl(int fd) const;

  const WalkedName* target_ = nullptr;
  host::UniqueFd fd_;
  // The new file's hidden name in the target's directory, once it has one;
  // renamed over the target at the commit.
  std::string hidden_;
  // The new file was made by name (it gets `final_mode` at the commit).
  bool named_ = false;
  unsigned final_mode_ = 0;
  // The new file, as made: what a second look at it must find.
  host::FileInfo made_;
  bool copy_identity_ = false;
  // The old file's access ACL goes to the new one (the target's EntryAcl).
  bool takes_acl_ = false;
  // Named as the target itself (a directory that keeps its entries):
  // nothing hidden, nothing renamed.
  bool named_as_target_ = false;
  // Signals held off while the new file is named, closed and renamed.
  std::optional<host::SignalBlock> hold_;
};

// Fills `size` bytes at `buffer`; returns 0 or the errno.
using RandomSource = int (*)(void* buffer, std::size_t size);

// ".ziri-" with twelve letters drawn from `random`'s bytes and ".tmp": a
// name that nobody who may write the directory can guess and take first.
// Where `random` fails, the clock's nanoseconds, stirred, stand in.
std::string HiddenName(RandomSource random = host::RandomBytes);

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_REPLACING_WRITER_H_
