// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Replacing a target whole: the lines go to a new file in the target's
// directory, which is renamed over the target at the close, so that a run
// that fails leaves the old target as it was.
#ifndef ZIRI_SAFEFILE_REPLACING_WRITER_H_
#define ZIRI_SAFEFILE_REPLACING_WRITER_H_

#include <cstddef>
#include <string>

#include "host/fs.h"
#include "safefile/failure.h"
#include "safefile/output_file.h"
#include "safefile/write_plan.h"

namespace ziri {

// What may be done where the new file cannot be made.
enum class Instead {
  kNothing,
  // The directory takes no new entry (EACCES, EPERM), or the old owner
  // cannot be given to the new file (EPERM; the new file is gone again):
  // the target itself may be written in place, as its owner would.
  kWriteInPlace,
  // A file to be named as the target itself cannot be made without a name
  // (nothing was made): the target may be made by its own name.
  kMakeByName,
};

// Opens the new file for `out.target`: without a name where the file system
// allows it, else under a hidden name of random letters, created 0600 and
// removed by any signal that ends the run. Where the plan copies the old
// target's identity it takes its permission bits (never a set-id or sticky
// bit) and then its owner and group, before its first byte; otherwise it
// gets the usual mode less the plan's forbidden bits. On a failure
// `*instead` says what may be done instead.
Failure OpenReplacement(OutputFile& out, const WritePlan& plan,
                        Instead* instead);

// Names the new file (when it has no name yet), closes it and renames it
// over the target, with every signal held off from the naming to the
// rename. A file without a name that nothing can name (no capability to
// name a descriptor, no /proc) is copied to a named hidden file first; one
// to be named as the target itself is named so, and nothing is renamed;
// where the rename is refused as the target is a mount point, the target
// is written in place instead, if the plan allows it. A file without a
// name is closed only once it is in place, its hidden name forgotten
// first, and that close cannot fail. On a failure the end of the run
// removes the new file (DiscardReplacement).
Failure CloseReplacement(OutputFile& out);

// Removes a new file that was not put in place. For the end of a run.
void DiscardReplacement(OutputFile& out);

// Fills `size` bytes at `buffer`; returns 0 or the errno.
using RandomSource = int (*)(void* buffer, std::size_t size);

// ".ziri-" with twelve letters drawn from `random`'s bytes and ".tmp": a
// name that nobody who may write the directory can guess and take first.
// Where `random` fails, the clock's nanoseconds, stirred, stand in.
std::string HiddenName(RandomSource random = host::RandomBytes);

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_REPLACING_WRITER_H_
