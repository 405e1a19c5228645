// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The run's program-wide state: what the program's operations keep from
// one call to the next. File number 1 with its line reader or the disk file
// it writes, the listing of the current directory kept for the next walk,
// the name that a failure of the file's steps shows, and what the lines
// about the arguments and the connect rate need.
#ifndef ZIRI_FRAME_RUN_STATE_H_
#define ZIRI_FRAME_RUN_STATE_H_

#include <cstddef>
#include <optional>

#include "frame/dos_name.h"
#include "frame/line_reader.h"
#include "frame/run_notes.h"
#include "safefile/failure.h"
#include "safefile/name_walk.h"
#include "safefile/output.h"

namespace ziri {

// What file number 1 is open for, if anything.
enum class FileNumberUse { kFree, kReading, kWriting };

// File number 1: what it is. There is only ever one open file.
struct FileNumberOne {
  FileNumberUse use = FileNumberUse::kFree;
  Device device = Device::kNone;
  // Replacing a file with other names: how many names it had.
  unsigned long names = 0;
  int read_fd = -1;
};

struct RunState {
  FileNumberOne file;
  std::optional<LineReader> reader;
  std::optional<Output> output;
  CurrentDirectoryListing listing;
  // As the open was given it, then as it was resolved (behind another
  // user's link still as given): its first kMaxNameShown bytes, kept until
  // the file is closed.
  char shown[kMaxNameShown] = {};
  std::size_t shown_length = 0;
  // The name shown is the one given, now looked up on this host: a failure
  // shows it with "/" between its components.
  bool shown_looked_up = false;
  RunNotes notes;
};

// The one instance, initialised when the program is built.
extern RunState g_run_state;

}  // namespace ziri

#endif  // ZIRI_FRAME_RUN_STATE_H_
