// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Writing a target where it is: a FIFO or device as it comes, a file
// locked against another writer and emptied, with every signal held off
// until it is whole and closed.
#ifndef ZIRI_FRAME_IN_PLACE_WRITER_H_
#define ZIRI_FRAME_IN_PLACE_WRITER_H_

#include "frame/locations.h"
#include "frame/output_file.h"

namespace ziri {

// Opens the FIFO or device `out.target` for writing, without waiting for a
// FIFO's reader. Stops the run at `location` when it fails or when the node
// opened is not the one that was judged.
void OpenNode(OutputFile& out, Location location);

// Opens the file `out.target` itself: locked (70 when another process holds
// the lock), then emptied. Stops the run at `location` when a step fails or
// when the file opened is not the one that was judged.
void OpenInPlace(OutputFile& out, Location location);

// Closes a target written in place: it is whole once this close succeeds.
void CloseInPlace(OutputFile& out, Location location);

// Cuts an in-place file that did not get whole to nothing: a batch that
// runs nothing rather than half a batch. For the end of a run.
void CutInPlace(OutputFile& out);

}  // namespace ziri

#endif  // ZIRI_FRAME_IN_PLACE_WRITER_H_
