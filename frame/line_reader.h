// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Lines by DOS rules from any source of bytes: a line ends at CR (one LF
// after it is taken along), at a lone LF, at Ctrl-Z or at the end.
#ifndef ZIRI_FRAME_LINE_READER_H_
#define ZIRI_FRAME_LINE_READER_H_

#include <cstddef>

#include "frame/locations.h"
#include "frame/text.h"

namespace ziri {

// Reads at most `size` bytes into `buffer` from `source`; `*got` is 0 at
// the end. Returns 0 or the errno.
using ReadBytes = int (*)(void* source, char* buffer, std::size_t size,
                          std::size_t* got);

class LineReader {
 public:
  LineReader(ReadBytes read, void* source) : read_(read), source_(source) {}

  // Returns the next line without its line end. Stops the run at `location`
  // with 62 when the bytes end (or reach Ctrl-Z) before one is taken, with
  // 15 for a line over 32750 bytes, and with the mapped number of a failed
  // read.
  Text ReadLine(Location location);

 private:
  bool Refill(Location location);
  bool TakeLine(Text& line, Location location);
  void TakeLineEnd();
  void TakeLineFeedLeft(Location location);

  ReadBytes read_;
  void* source_;
  char buffer_[32 * 1024];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  // A line ended at CR: one LF that comes next belongs to it. Taken at the
  // next read, so that a lone CR at the end of what a FIFO's writer has sent
  // so far does not wait for more.
  bool line_feed_pending_ = false;
};

}  // namespace ziri

#endif  // ZIRI_FRAME_LINE_READER_H_
