// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Writing a target where it is: a FIFO or device as it comes, a file
// locked against another writer and emptied, with every signal held off
// until it is whole and closed.
#ifndef ZIRI_SAFEFILE_IN_PLACE_WRITER_H_
#define ZIRI_SAFEFILE_IN_PLACE_WRITER_H_

#include <optional>

#include "host/fs.h"
#include "host/signals.h"
#include "safefile/failure.h"
#include "safefile/name_walk.h"

namespace ziri {

// One target written where it is. Valid to cut at every point: a file
// emptied and not yet whole is cut to nothing, every descriptor closed;
// cut when destroyed uncommitted; once committed, a cut does nothing.
class InPlaceWriter {
 public:
  constexpr InPlaceWriter() = default;
  InPlaceWriter(const InPlaceWriter&) = delete;
  InPlaceWriter& operator=(const InPlaceWriter&) = delete;
  ~InPlaceWriter() { Cut(); }

  // Opens the FIFO or device `target` for writing where it is (see
  // OpenJudged): kGone where its name is gone since the walk, kChanged
  // where the node opened is not the one judged.
  Failure OpenNode(const WalkedName& target);

  // Opens the file `target` itself as OpenNode does, locks it (kLocked
  // where another process holds the lock), keeps a second descriptor to
  // cut it should the run stop, holds the signals off and empties it.
  Failure Open(const WalkedName& target);

  // Makes the missing `target` itself, by its name (a directory that keeps
  // its entries, where no file without a name can be made), without
  // `forbidden_mode`, and goes on as Open. A name taken meanwhile is
  // kChanged.
  Failure OpenNew(const WalkedName& target, unsigned forbidden_mode);

  // Writes what the file `source` holds into the open target.
  Failure CopyFrom(int source);

  // The descriptor to write to; -1 when none is open.
  int fd() const { return fd_.get(); }

  // Closes the target: it is whole once this close succeeds. On a failure
  // the file is still cut by Cut.
  Failure Commit();

  // Cuts a file that did not get whole to nothing and closes what is
  // open, then lets the signals through. Ignores failures.
  void Cut();

 private:
  // Locks the open file, keeps the second descriptor, holds the signals
  // off and empties it.
  Failure LockAndEmpty();

  host::UniqueFd fd_;
  // A second descriptor that cuts the file to nothing when the run stops
  // before it is whole.
  host::UniqueFd keep_;
  std::optional<host::SignalBlock> hold_;
};

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_IN_PLACE_WRITER_H_
