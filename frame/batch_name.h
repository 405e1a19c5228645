// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The launch batch's file name, made here alone: for its path
// (output/launch_batch.h) and for the warnings that name it (run_notes.h).
#ifndef ZIRI_FRAME_BATCH_NAME_H_
#define ZIRI_FRAME_BATCH_NAME_H_

#include <string_view>

#include "frame/locations.h"
#include "frame/text_value.h"

namespace ziri {

// Calls `put` with each piece of the name in turn, and with the step that
// appends it to the batch's path: "ZIRI.BAT" where `suffix` is empty, else
// "ZIRI", the suffix and ".BAT". Nothing is done to the suffix.
template <typename Put>
constexpr void PutLaunchBatchName(std::string_view suffix, Put put) {
  if (TextEquals(suffix, "")) {
    put("ZIRI.BAT", Location::kBatchPathPlainName);
    return;
  }
  put("ZIRI", Location::kBatchPathStem);
  put(suffix, Location::kBatchPathSuffix);
  put(".BAT", Location::kBatchPathExtension);
}

}  // namespace ziri

#endif  // ZIRI_FRAME_BATCH_NAME_H_
