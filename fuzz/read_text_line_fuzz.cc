// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The line reader on arbitrary bytes, handed over in pieces of varying
// size as a pipe would: a line never holds a CR, an LF
// or a Ctrl-Z, it is the bytes up to the first CR, LF or Ctrl-Z (one LF
// after a CR is taken along), lines are at most 32750 bytes, and the file
// ends in error 62 or 15, never in anything else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frame/line_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

// The lines the rules give for `bytes`, and the error that ends them.
int ExpectedLines(std::string_view bytes, std::vector<std::string>* lines) {
  std::size_t at = 0;
  for (;;) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n' &&
           bytes[end] != 0x1A) {
      ++end;
    }
    if (end - at > ziri::kMaxLineLength) return 15;
    if (end == bytes.size() || bytes[end] == 0x1A) {
      // The end of the file, or Ctrl-Z where the file counts as ending: a
      // last line if anything came before, then nothing more.
      if (end > at) lines->emplace_back(bytes.substr(at, end - at));
      return 62;
    }
    lines->emplace_back(bytes.substr(at, end - at));
    at = end + 1;
    if (bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
  }
}

// The bytes still to hand over; each read takes a piece whose size the
// first byte of the input varies.
struct Source {
  std::string_view rest;
  std::size_t piece;
};

int ReadPiece(void* context, char* buffer, std::size_t size, std::size_t* got) {
  auto* source = static_cast<Source*>(context);
  std::size_t n = std::min({size, source->piece, source->rest.size()});
  std::memcpy(buffer, source->rest.data(), n);
  source->rest.remove_prefix(n);
  *got = n;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ziri::fuzz::CatchRunEnds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace ziri;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Source source{bytes, size > 0 ? 1u + data[0] % 64 * 1024 : 1};

  std::vector<std::string> expected;
  int expected_end = ExpectedLines(bytes, &expected);
  std::vector<std::string> lines;
  int end = -1;
  LineReader reader(ReadPiece, &source);
  for (;;) {
    std::string line;
    int err = 0;
    const LineRead read = reader.ReadLine(line, &err);
    if (read == LineRead::kPastEnd) {
      end = 62;
      break;
    }
    if (read == LineRead::kTooLong) {
      end = 15;
      break;
    }
    FUZZ_CHECK(read == LineRead::kLine);  // The source never fails.
    FUZZ_CHECK(line.find('\r') == std::string::npos);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(line.find('\x1A') == std::string::npos);
    FUZZ_CHECK(line.size() <= kMaxLineLength);
    lines.push_back(std::move(line));
    FUZZ_CHECK(lines.size() <= size + 1);
  }
  FUZZ_CHECK(end == expected_end);
  FUZZ_CHECK(lines == expected);
  return 0;
}
