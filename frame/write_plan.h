// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// How a disk file is to be written: where it is (a FIFO or device), in
// place (the file itself, emptied), or replaced by a new file, and whether
// the new file takes the old one's mode and owner.
#ifndef ZIRI_FRAME_WRITE_PLAN_H_
#define ZIRI_FRAME_WRITE_PLAN_H_

#include <string_view>

#include "frame/locations.h"
#include "frame/name_walk.h"

namespace ziri {

enum class WriteWay {
  kNode,     // A FIFO or device, written where it is.
  kInPlace,  // A file with a second name that may be trusted: replacing it
             // would leave the other name with the old bytes.
  kReplace,  // A new file renamed over the target (or put there) at the
             // close.
};

struct WritePlan {
  WriteWay way = WriteWay::kReplace;
  // Replacing: the new file takes the old one's permission bits, owner and
  // group; false for a new target and for one anyone may have planted.
  bool copy_identity = false;
};

// Judges the walked target and plans the write. Stops the run at `location`
// with 75 for a directory, a read-only file, or a target that may not be
// trusted where it is, and with the mapped number of a failed check.
WritePlan PlanWrite(WalkedName& target, Location location);

// Why the existing target may not be opened and used where it is (read, or
// written in place), or nothing when it may: not bound to another user's
// link unless it is theirs; in a shared directory ours or the directory
// owner's; in another user's directory theirs, or a plain file with one
// name that anyone may read; and no second name that anyone may have made.
// Stops the run at `location` when the directory's status cannot be had.
std::string_view WhyNotInPlace(WalkedName& target, bool writing,
                               Location location);

// The directory's status, or the run stopped at `location`.
const host::FileInfo& DirectoryStatusOrStop(WalkedName& target,
                                            Location location);

// Stops the run at `location` for the errno `err` of opening for writing:
// a missing name there means a missing directory, since the file itself
// would be created.
[[noreturn]] void FailOpeningForWriting(int err, Location location);

}  // namespace ziri

#endif  // ZIRI_FRAME_WRITE_PLAN_H_
