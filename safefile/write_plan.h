// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// How a disk file is to be written: where it is (a FIFO or device), in
// place (the file itself, emptied), or replaced by a new file, and whether
// the new file takes the old one's mode and owner.
#ifndef ZIRI_SAFEFILE_WRITE_PLAN_H_
#define ZIRI_SAFEFILE_WRITE_PLAN_H_

#include <cerrno>
#include <string_view>

#include "safefile/failure.h"
#include "safefile/name_walk.h"

namespace ziri {

enum class WriteWay {
  kNode,     // A FIFO or device, written where it is.
  kInPlace,  // A file whose other names are ours to keep: replacing it
             // would leave them with the old bytes.
  kReplace,  // A new file renamed over the target (or put there) at the
             // close.
};

struct WritePlan {
  WriteWay way = WriteWay::kReplace;
  // Replacing: the new file takes the old one's permission bits, owner and
  // group; false for a new target and for one that may not be trusted.
  bool copy_identity = false;
  // With copy_identity: the permission bits it takes, and whether it takes
  // the old file's access ACL as well (read into the target's EntryAcl by
  // the plan).
  unsigned identity_mode = 0;
  bool takes_acl = false;
  // Where the new file cannot be made, the old one may be written in place.
  bool in_place_allowed = false;
  // Permission bits the new file must not get, whatever the umask.
  unsigned forbidden_mode = 0;
  // Replacing a file with other names: how many keep the old bytes.
  unsigned long other_names = 0;
  // Replacing where no entry can be removed (an append-only directory, the
  // batch missing): the new file is named as the batch itself.
  bool named_as_target = false;
};

// Judges the walked target and plans the write into `plan`. The access ACLs
// are read where a verdict rests on them: the directory's where its group
// bits (an ACL's mask) let someone write it, the target's where the verdict
// takes its mode, or writes through it in a directory open to others.
// Fails with a refusal for a directory, a read-only file, a target that may
// not be trusted where it is, or one that can be neither replaced nor
// written in place (a mount point; a directory that keeps its entries),
// with the errno of a failed check, and with kGone for a target gone since
// the walk.
Failure PlanWrite(WalkedName& target, WritePlan* plan);

// Judges the walked file to be read: ENOENT where it is missing, a refusal
// where it may not be read (a directory, or one that may not be trusted
// where it is). Its access ACL is read where the read is allowed because
// anyone may read it, or in a directory open to others; the directory's as
// for a write.
Failure CheckMayRead(WalkedName& target);

// True for the answers of a file system that keeps no Unix modes or owners
// (FAT through FUSE, some network shares): a new file's mode or owner that
// it refuses is no failure.
inline bool KeepsNoModes(int err) {
  return err == EPERM || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
}

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_WRITE_PLAN_H_
