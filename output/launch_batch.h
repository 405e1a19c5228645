// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The launch batch: six CR LF lines that start the bulletin board at the
// caller's rate, written as the last step of a run.
#ifndef ZIRI_OUTPUT_LAUNCH_BATCH_H_
#define ZIRI_OUTPUT_LAUNCH_BATCH_H_

#include "frame/text.h"

namespace ziri {

// Returns the path of the launch batch: `output_directory` + "\" + its
// file name (PutLaunchBatchName: "ZIRI.BAT", or "ZIRI" + suffix + ".BAT"
// when `suffix` is not empty), with nothing tidied. Stops the run with error
// 15 at the join that would exceed the text limit.
Text LaunchBatchPath(const Text& output_directory, const Text& suffix);

// Writes the launch batch with `launch_line` as its second line to the path
// above and returns once it is closed. Every failure is an error stop at the
// failing step; the file is replaced only when all six lines are written.
void WriteLaunchBatch(const Text& output_directory, const Text& suffix,
                      const Text& launch_line);

}  // namespace ziri

#endif  // ZIRI_OUTPUT_LAUNCH_BATCH_H_
