#include "frame/line_reader.h"

#include <string_view>

#include "frame/run_end.h"
#include "frame/system_errors.h"

namespace ziri {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = 0x1A;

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
    std::size_t run = 0;
    while (run < available && from[run] != kCarriageReturn &&
           from[run] != kLineFeed && from[run] != kEndOfFile) {
      ++run;
    }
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
