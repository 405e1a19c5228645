// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// Reads the next piece into the buffer. Returns false at the end, and
// where the read fails (noted in err_).
bool LineReader::Refill() {
  std::size_t got = 0;
  if (int err = read_(source_, buffer_, sizeof buffer_, &got); err != 0) {
    err_ = err;
    return false;
  }
  begin_ = 0;
  end_ = got;
  at_end_ = got == 0;
  return got != 0;
}

// Moves the next line of the buffer into `line`: kLine when it ended at CR
// or LF (left unread), kPastEnd at the end or Ctrl-Z.
LineRead LineReader::TakeLine(std::string& line) {
  for (;;) {
    if (begin_ == end_ && (at_end_ || !Refill())) return LineRead::kPastEnd;
    const char* from = buffer_ + begin_;
    std::size_t available = end_ - begin_;
    const std::size_t run = TextRun(from, available);
    if (run > kMaxLineLength - line.size()) return LineRead::kTooLong;
    line.append(from, run);
    begin_ += run;
    if (run == available) continue;
    if (from[run] == kEndOfFile) {
      // Ctrl-Z stays unread: the bytes end here for every later read too.
      at_end_ = true;
      end_ = begin_;
      return LineRead::kPastEnd;
    }
    return LineRead::kLine;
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
void LineReader::TakeLineFeedLeft() {
  if (!line_feed_pending_) return;
  line_feed_pending_ = false;
  if (begin_ == end_ && (at_end_ || !Refill())) return;
  if (buffer_[begin_] == kLineFeed) ++begin_;
}

LineRead LineReader::ReadLine(std::string& line, int* err) {
  line.clear();
  TakeLineFeedLeft();
  LineRead read = err_ == 0 ? TakeLine(line) : LineRead::kPastEnd;
  if (err_ != 0) {
    *err = err_;
    return LineRead::kFailed;
  }
  if (read == LineRead::kLine) {
    TakeLineEnd();
    return read;
  }
  if (read == LineRead::kPastEnd && !line.empty()) return LineRead::kLine;
  return read;
}

}  // namespace ziri
