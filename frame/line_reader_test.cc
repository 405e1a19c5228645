// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace ziri {
namespace {

// A source that hands out its bytes at most `per_read` at a time, as a
// FIFO whose writer sends them in bursts, or a terminal line by line.
struct Bursts {
  std::string bytes;
  std::size_t per_read;
  std::size_t at = 0;
  int reads = 0;
};

int ReadBurst(void* source, char* buffer, std::size_t size, std::size_t* got) {
  auto* bursts = static_cast<Bursts*>(source);
  ++bursts->reads;
  const std::size_t n =
      std::min({size, bursts->per_read, bursts->bytes.size() - bursts->at});
  std::memcpy(buffer, bursts->bytes.data() + bursts->at, n);
  bursts->at += n;
  *got = n;
  return 0;
}

TEST(LineReaderTest, ALineGoesOnAcrossShortReadsUntilItsEnd) {
  struct {
    std::string bytes;
    std::vector<std::string> lines;  // Read before error 62 ends them.
  } const rows[] = {
      {"x 2400 y 7 /None\r\n", {"x 2400 y 7 /None"}},
      {"x 2400 y 7 /None", {"x 2400 y 7 /None"}},
      {"abc\r\ndef\r\n", {"abc", "def"}},
      // A CR at the end of one read and its LF at the start of the next
      // are one line end.
      {"ab\r\ncd\r\r\nef", {"ab", "cd", "", "ef"}},
      {"abcdefghijklmnopqrstuvwxyz\n\n", {"abcdefghijklmnopqrstuvwxyz", ""}},
      {"abc\x1A"
       "def\r\n",
       {"abc"}},
  };
  for (std::size_t per_read : {1u, 2u, 3u, 5u}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.bytes + " read " + std::to_string(per_read) +
                   " at a time");
      Bursts bursts{row.bytes, per_read};
      LineReader reader(ReadBurst, &bursts);
      std::vector<std::string> lines;
      std::string line;
      int err = 0;
      LineRead read;
      while ((read = reader.ReadLine(line, &err)) == LineRead::kLine) {
        lines.push_back(line);
      }
      EXPECT_EQ(lines, row.lines);
      EXPECT_EQ(read, LineRead::kPastEnd);
    }
  }
}

int FailRead(void*, char*, std::size_t, std::size_t*) { return EIO; }

TEST(LineReaderTest, TooLongALineOrAFailedReadIsToldNotTaken) {
  for (std::size_t per_read : {7u, 32u * 1024}) {
    SCOPED_TRACE(per_read);
    Bursts longest{std::string(32750, 'x') + "\r\n", per_read};
    LineReader fits(ReadBurst, &longest);
    std::string line;
    int err = 0;
    EXPECT_EQ(fits.ReadLine(line, &err), LineRead::kLine);
    EXPECT_EQ(line.size(), 32750u);
    Bursts longer{std::string(32751, 'x') + "\r\n", per_read};
    LineReader over(ReadBurst, &longer);
    EXPECT_EQ(over.ReadLine(line, &err), LineRead::kTooLong);
  }
  LineReader failing(FailRead, nullptr);
  std::string line;
  int err = 0;
  EXPECT_EQ(failing.ReadLine(line, &err), LineRead::kFailed);
  EXPECT_EQ(err, EIO);
}

}  // namespace
}  // namespace ziri
