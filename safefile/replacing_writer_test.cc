// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/replacing_writer.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace ziri {
namespace {

// The bytes the sources below hand out.
unsigned char g_bytes[12];

// Copies at most the twelve bytes held; a larger request would leave its tail unset yet still
// report success.
int GivenBytes(void* buffer, std::size_t size) {
  std::memcpy(buffer, g_bytes, std::min(size, sizeof g_bytes));
  return 0;
}

// Any nonzero result makes HiddenName ignore the buffer and seed from the clock.
int NoRandomBytes(void*, std::size_t) { return ENOSYS; }

void SetBytes(unsigned char first) {
  for (unsigned char& byte : g_bytes) byte = first++;
}

// Two milliseconds, so that a name drawn from the clock would differ afterwards.
void WaitAMoment() {
  const timespec moment = {0, 2'000'000};
  nanosleep(&moment, nullptr);
}

void ExpectHiddenNameShape(const std::string& name) {
  SCOPED_TRACE(name);
  // 6 for the prefix, 12 letters, 4 for the suffix.
  ASSERT_EQ(name.size(), 22u);
  EXPECT_TRUE(name.starts_with(".ziri-"));
  EXPECT_TRUE(name.ends_with(".tmp"));
  for (char c : name.substr(6, 12)) EXPECT_TRUE(c >= 'a' && c <= 'z');
}

TEST(HiddenNameTest, TheNameIsTheRandomBytesAndNothingElse) {
  SetBytes(0);
  const std::string first = HiddenName(GivenBytes);
  ExpectHiddenNameShape(first);
  WaitAMoment();
  EXPECT_EQ(HiddenName(GivenBytes), first);
  // Bytes 100 to 111 modulo 26 give 22 to 25, then 0 to 7: "wxyzabcdefgh", against "abcdefghijkl"
  // from 0 to 11.
  SetBytes(100);
  const std::string other = HiddenName(GivenBytes);
  ExpectHiddenNameShape(other);
  EXPECT_NE(other, first);
}

// Each letter is its byte modulo the alphabet: every byte gives one, and
// bytes 26 apart the same, so that each letter is about as likely.
TEST(HiddenNameTest, EachLetterIsItsByteModuloTheAlphabet) {
  const struct {
    unsigned char first;
    const char* letters;
  } kCases[] = {
      {0, "abcdefghijkl"},    // The first bytes.
      {20, "uvwxyzabcdef"},   // Past z the alphabet begins again.
      {244, "klmnopqrstuv"},  // The last bytes: 255 is 9 * 26 + 21.
  };
  for (const auto& c : kCases) {
    SetBytes(c.first);
    EXPECT_EQ(HiddenName(GivenBytes),
              std::string(".ziri-") + c.letters + ".tmp");
  }
}

TEST(HiddenNameTest, WithoutRandomBytesTheClockStandsIn) {
  const std::string first = HiddenName(NoRandomBytes);
  ExpectHiddenNameShape(first);
  WaitAMoment();
  EXPECT_NE(HiddenName(NoRandomBytes), first);
  // The default source, the kernel's bytes, must give the same shape.
  ExpectHiddenNameShape(HiddenName());
}

}  // namespace
}  // namespace ziri
