// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "frame/run_end.h"
#include "frame/system_errors.h"

namespace ziri {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = 0x1A;

// True for CR, LF and Ctrl-Z; every byte above Ctrl-Z is passed by one test.
bool EndsText(char c) {
  return static_cast<unsigned char>(c) <= kEndOfFile &&
         (c == kCarriageReturn || c == kLineFeed || c == kEndOfFile);
}

// The number of bytes of `from` before its first CR, LF or Ctrl-Z (all of
// them when it has none): eight at a time while none of the eight is below
// 0x1B, as in most text, and byte by byte through the eight that hold one.
std::size_t TextRun(const char* from, std::size_t available) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  std::size_t run = 0;
  for (;;) {
    while (available - run >= 8) {
      std::uint64_t word;
      std::memcpy(&word, from + run, sizeof word);
      // Nonzero exactly when some byte of the word is below 0x1B.
      if (((word - kOnes * (kEndOfFile + 1)) & ~word & kOnes * 0x80) != 0) {
        break;
      }
      run += 8;
    }
    const std::size_t stop = std::min(available, run + 8);
    for (; run < stop; ++run) {
      if (EndsText(from[run])) return run;
    }
    if (run == available) return run;
  }
}

}  // namespace

// Reads the next piece into the buffer. Returns false at the end.
bool LineReader::Refill(Location location) {
  std::size_t got = 0;
  if (int err = read_(source_, buffer_, sizeof buffer_, &got); err != 0) {
    StopWithErrno(err, Transfer::kRead, location);
  }
  begin_ = 0;
  end_ = got;
  at_end_ = got == 0;
  return got != 0;
}

// Moves the next line of the buffer into `line`; returns true when it
// ended at CR or LF (left unread), false at the end or Ctrl-Z.
bool LineReader::TakeLine(Text& line, Location location) {
  for (;;) {
    if (begin_ == end_ && (at_end_ || !Refill(location))) return false;
    const char* from = buffer_ + begin_;
    std::size_t available = end_ - begin_;
    const std::size_t run = TextRun(from, available);
    AppendText(line, std::string_view(from, run), location);
    begin_ += run;
    if (run == available) continue;
    if (from[run] == kEndOfFile) {
      // Ctrl-Z stays unread: the bytes end here for every later read too.
      at_end_ = true;
      end_ = begin_;
      return false;
    }
    return true;
  }
}

// Takes the line end: a lone LF, or a CR and one LF if it comes next.
void LineReader::TakeLineEnd() {
  if (buffer_[begin_++] == kLineFeed) return;
  if (begin_ == end_) {
    line_feed_pending_ = true;
    return;
  }
  if (buffer_[begin_] == kLineFeed) ++begin_;
}

// Takes the LF that a CR at the end of the last read may have left.
void LineReader::TakeLineFeedLeft(Location location) {
  if (!line_feed_pending_) return;
  line_feed_pending_ = false;
  if (begin_ == end_ && (at_end_ || !Refill(location))) return;
  if (buffer_[begin_] == kLineFeed) ++begin_;
}

Text LineReader::ReadLine(Location location) {
  TakeLineFeedLeft(location);
  Text line;
  if (TakeLine(line, location)) {
    TakeLineEnd();
    return line;
  }
  if (line.empty()) StopWithError(ErrorNumber::kInputPastEnd, location);
  return line;
}

}  // namespace ziri
