// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Opening what a walk found and the trust rule judged, in its held
// directory: never a link put there since, and only the object judged.
#ifndef ZIRI_SAFEFILE_JUDGED_OPEN_H_
#define ZIRI_SAFEFILE_JUDGED_OPEN_H_

#include "host/fs.h"
#include "safefile/failure.h"
#include "safefile/name_walk.h"
#include "safefile/result.h"

namespace ziri {

enum class Access { kRead, kWrite };

// Opens the walked entry to read it or to write it where it is, without
// waiting for a FIFO's writer or reader (a FIFO put in place of a file
// meanwhile must not hold the run); once it is the object judged, calls
// wait as usual again (a regular file read is spared that call). A link
// found there now, another object, or for writing a FIFO without a reader
// where a file was judged, was put in its place since: kChanged. For
// writing, an overlay's copy of the file judged (a new inode in the upper
// layer) is judged once more as if the walk had found it, and a name gone
// since the walk is kGone; for reading, behind another user's link a
// failed open is one refusal. The descriptor is the result's only where
// every check passed; where a later check fails it is closed here.
Result<host::UniqueFd> OpenJudged(const WalkedName& walked, Access access);

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_JUDGED_OPEN_H_
