// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// A disk file open for writing, and what the end of a run must put right
// when it stops before the file is in place.
#ifndef ZIRI_SAFEFILE_OUTPUT_FILE_H_
#define ZIRI_SAFEFILE_OUTPUT_FILE_H_

#include <optional>
#include <string>

#include "host/signals.h"
#include "safefile/name_walk.h"
#include "safefile/write_plan.h"

namespace ziri {

struct OutputFile {
  WriteWay way = WriteWay::kReplace;
  int fd = -1;
  // The target: its held directory, its name and what it was.
  WalkedName target;
  // Replacing: the new file's hidden name in the target's directory, once
  // it has one; renamed over the target at the close.
  bool replacing = false;
  std::string hidden;
  // The new file was made by name (it gets `final_mode` at the close).
  bool named = false;
  unsigned final_mode = 0;
  // The new file, as made: what a second look at it must find.
  host::FileInfo made;
  // The new file takes the target's owner and group.
  bool copy_identity = false;
  // The new file is named as the target itself (a directory that keeps
  // its entries): nothing hidden, nothing renamed.
  bool name_straight = false;
  // Where the rename is refused (EBUSY: a mount point), the target itself
  // may be written instead.
  bool in_place_allowed = false;
  // Permission bits a new file must not get.
  unsigned forbidden_mode = 0;
  // In place: a second descriptor that cuts the file to nothing when the
  // run stops before it is whole.
  int keep = -1;
  // Signals held off while the file is emptied and written in place, or
  // while the new file is named, closed and renamed.
  std::optional<host::SignalBlock> hold;
};

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_OUTPUT_FILE_H_
