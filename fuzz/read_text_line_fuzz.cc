// ReadTextLine on arbitrary file contents: a line never holds a CR, an LF
// or a Ctrl-Z, it is the bytes up to the first CR, LF or Ctrl-Z (one LF
// after a CR is taken along), lines are at most 32750 bytes, and the file
// ends in error 62 or 15, never in anything else.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frame/text_file.h"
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
    if (end - at > ziri::kMaxTextLength) return 15;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ziri::fuzz::EnterScratchDirectory();
  ziri::fuzz::CatchRunEnds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace ziri;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int fd = open("IN.TXT", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  close(fd);

  std::vector<std::string> expected;
  int expected_end = ExpectedLines(bytes, &expected);
  std::vector<std::string> lines;
  int end = -1;
  try {
    OpenForReading(kFileNumber, "in.txt", Location::kImHandoffOpen);
    for (;;) {
      Text line = ReadTextLine(kFileNumber, Location::kImHandoffRead);
      FUZZ_CHECK(line.find('\r') == Text::npos);
      FUZZ_CHECK(line.find('\n') == Text::npos);
      FUZZ_CHECK(line.find('\x1A') == Text::npos);
      FUZZ_CHECK(line.size() <= kMaxTextLength);
      lines.push_back(std::move(line));
      FUZZ_CHECK(lines.size() <= size + 1);
    }
  } catch (const fuzz::RunEnded& ended) {
    end = ended.status;
  }
  FUZZ_CHECK(end == expected_end);
  FUZZ_CHECK(lines == expected);
  return 0;
}
