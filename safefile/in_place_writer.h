// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Writing a target where it is: a FIFO or device as it comes, a file
// locked against another writer and emptied, with every signal held off
// until it is whole and closed.
#ifndef ZIRI_SAFEFILE_IN_PLACE_WRITER_H_
#define ZIRI_SAFEFILE_IN_PLACE_WRITER_H_

#include "frame/locations.h"
#include "safefile/output_file.h"

namespace ziri {

// Opens the FIFO or device `out.target` for writing, without waiting for a
// FIFO's reader. Returns false where its name is gone since the walk; stops
// the run at `location` when it fails or when the node opened is not the
// one that was judged.
bool OpenNode(OutputFile& out, Location location);

// Opens the file `out.target` itself: locked (70 when another process holds
// the lock), then emptied. Returns false where its name is gone since the
// walk; stops the run at `location` when a step fails or when the file
// opened is not the one that was judged (an overlay's copy of it is judged
// once more).
bool OpenInPlace(OutputFile& out, Location location);

// Makes the missing target itself, by its name (a directory that keeps its
// entries, where no file without a name can be made), and opens it as in
// place, without `forbidden_mode`: a failure cuts it to nothing. A name
// taken meanwhile is 75, changed.
void OpenNewInPlace(OutputFile& out, unsigned forbidden_mode,
                    Location location);

// Writes what the file `source` holds into the target itself, in place,
// and closes it: where a replacement could not be renamed over it.
void WriteInPlaceFrom(OutputFile& out, int source, Location location);

// Closes a target written in place: it is whole once this close succeeds.
void CloseInPlace(OutputFile& out, Location location);

// Cuts an in-place file that did not get whole to nothing: a batch that
// runs nothing rather than half a batch. For the end of a run.
void CutInPlace(OutputFile& out);

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_IN_PLACE_WRITER_H_
