// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Opening what a walk found and the trust rule judged, in its held
// directory: never a link put there since, and only the object judged.
#ifndef ZIRI_SAFEFILE_JUDGED_OPEN_H_
#define ZIRI_SAFEFILE_JUDGED_OPEN_H_

#include "safefile/failure.h"
#include "safefile/name_walk.h"

namespace ziri {

// Opens the walked file to read it, without waiting for a FIFO's writer
// (reading then waits as usual; a regular file is spared the call). A link
// found there now, or another file, was put in its place since it was
// judged: kChanged; behind another user's link every failure is one
// refusal.
Failure OpenJudgedForReading(const WalkedName& walked, int* fd);

// Opens the walked target to write it where it is, without waiting for a
// FIFO's reader: a FIFO put in place of a file meanwhile must not hold the
// run. A link found there now, a FIFO without a reader where a file was
// judged, or another file, was put in its place since: kChanged; an
// overlay's copy of the file judged (a new inode in the upper layer) is
// judged once more as if the walk had found it. kGone where the name is
// gone. `*fd` is set once the file is open, also when a later check fails.
Failure OpenJudgedForWriting(const WalkedName& target, int* fd);

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_JUDGED_OPEN_H_
