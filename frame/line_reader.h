// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Lines by DOS rules from any source of bytes: a line ends at CR (one LF
// after it is taken along), at a lone LF, at Ctrl-Z or at the end.
#ifndef ZIRI_FRAME_LINE_READER_H_
#define ZIRI_FRAME_LINE_READER_H_

#include <cstddef>
#include <string>

namespace ziri {

// Reads at most `size` bytes into `buffer` from `source`; `*got` is 0 at
// the end. Returns 0 or the errno.
using ReadBytes = int (*)(void* source, char* buffer, std::size_t size,
                          std::size_t* got);

// The longest line taken: longer is kTooLong.
inline constexpr std::size_t kMaxLineLength = 32750;

// How a read of a line ended.
enum class LineRead {
  kLine,     // A line was taken (maybe the last, without a line end).
  kPastEnd,  // The bytes ended, or reached Ctrl-Z, before one was taken.
  kTooLong,  // The line is over 32750 bytes.
  kFailed,   // A read failed.
};

class LineReader {
 public:
  LineReader(ReadBytes read, void* source) : read_(read), source_(source) {}

  // Sets `line` to the next line without its line end, or says why there
  // is none; after kFailed, `*err` is the read's errno.
  LineRead ReadLine(std::string& line, int* err);

 private:
  bool Refill();
  LineRead TakeLine(std::string& line);
  void TakeLineEnd();
  void TakeLineFeedLeft();

  ReadBytes read_;
  void* source_;
  // The errno of a read that failed; it ends the bytes.
  int err_ = 0;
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
