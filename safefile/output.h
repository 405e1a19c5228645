// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// A disk file written the way its plan says: a node where it is, the file
// itself in place, or a replacement renamed over it.
#ifndef ZIRI_SAFEFILE_OUTPUT_H_
#define ZIRI_SAFEFILE_OUTPUT_H_

#include "safefile/failure.h"
#include "safefile/in_place_writer.h"
#include "safefile/name_walk.h"
#include "safefile/replacing_writer.h"
#include "safefile/write_plan.h"

namespace ziri {

// Valid to abandon at every point: a new file it made is removed (but for
// a batch made by its own name in a directory that keeps its entries,
// which stays, cut to nothing), a file it emptied is cut to nothing; once
// committed, abandoning does nothing. Destroyed unfinished, it abandons.
// The one place that chooses another way where the plan's cannot be taken.
class Output {
 public:
  // Out of line: an Output made in place (optional::emplace) is then not
  // zero-filled whole before its members are set.
  Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Where the file goes: the walk fills it, the plan judges it.
  WalkedName& target() { return target_; }

  // Opens the target as `plan` says. Where the new file cannot be made in
  // the directory or cannot take the old owner, the target itself is
  // written in place if the plan allows it; a target to be named straight
  // that nothing can make without a name is made by its own name. kGone
  // where the target's name is gone since the walk.
  Failure Open(const WritePlan& plan);

  // How the file is written once it is open.
  WriteWay way() const { return way_; }

  // The descriptor to write to.
  int fd() const {
    return way_ == WriteWay::kReplace ? replacement_.fd() : in_place_.fd();
  }

  // Puts the file written in place of its target. Where the new file
  // cannot be put there (nothing can name it as the target itself, or the
  // target is a mount point), its bytes go into the target written in
  // place, made by its name or, over a mount point, where the plan allows
  // it.
  Failure Commit();

  // Undoes what an unfinished output left. Ignores failures.
  void Abandon();

 private:
  // Writes the replacement's bytes into the target in place, made anew
  // (`make`) or as it is.
  Failure FinishInPlace(bool make);

  WalkedName target_;
  WriteWay way_ = WriteWay::kReplace;
  bool in_place_allowed_ = false;
  unsigned forbidden_mode_ = 0;
  Replacement replacement_;
  InPlaceWriter in_place_;
};

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_OUTPUT_H_
