// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Writing a target where it is: a FIFO or device as it comes, a file
// locked against another writer and emptied, with every signal held off
// until it is whole and closed.
#ifndef ZIRI_SAFEFILE_IN_PLACE_WRITER_H_
#define ZIRI_SAFEFILE_IN_PLACE_WRITER_H_

#include "safefile/failure.h"
#include "safefile/output_file.h"

namespace ziri {

// Opens the FIFO or device `out.target` for writing, without waiting for a
// FIFO's reader (see OpenJudgedForWriting): kGone where its name is gone
// since the walk, kChanged where the node opened is not the one judged.
Failure OpenNode(OutputFile& out);

// Opens the file `out.target` itself as OpenNode does, locks it (kLocked
// where another process holds the lock) and empties it.
Failure OpenInPlace(OutputFile& out);

// Makes the missing target itself, by its name (a directory that keeps its
// entries, where no file without a name can be made), and opens it as in
// place, without `forbidden_mode`: a failure cuts it to nothing. A name
// taken meanwhile is kChanged.
Failure OpenNewInPlace(OutputFile& out, unsigned forbidden_mode);

// Writes what the file `source` holds into the target itself, in place,
// and closes it: where a replacement could not be renamed over it.
Failure WriteInPlaceFrom(OutputFile& out, int source);

// Closes a target written in place: it is whole once this close succeeds.
Failure CloseInPlace(OutputFile& out);

// Cuts an in-place file that did not get whole to nothing: a batch that
// runs nothing rather than half a batch. For the end of a run.
void CutInPlace(OutputFile& out);

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_IN_PLACE_WRITER_H_
