// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// A disk file opened for writing the way its plan says, closed into place,
// or abandoned at the end of a run that stops.
#ifndef ZIRI_SAFEFILE_OUTPUT_H_
#define ZIRI_SAFEFILE_OUTPUT_H_

#include "safefile/failure.h"
#include "safefile/output_file.h"
#include "safefile/write_plan.h"

namespace ziri {

// Opens `out.target` as `plan` says: a node where it is, the file itself
// in place, or a new file to replace it. Where the new file cannot be made
// in the directory or cannot take the old owner, the target itself is
// written in place if the plan allows it; a target to be named straight
// that nothing can make without a name is made by its own name. kGone
// where the target's name is gone since the walk.
Failure OpenOutput(OutputFile& out, const WritePlan& plan);

// Puts the file written in place of its target.
Failure CloseOutput(OutputFile& out);

// Undoes what an unfinished output left: a file written in place cut to
// nothing, a new file removed, every descriptor closed. Ignores failures.
void AbandonOutput(OutputFile& out);

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_OUTPUT_H_
