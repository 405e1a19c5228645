// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "host/fs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace host {
namespace {

// What the fake write received, and how it answers.
std::string g_written;
int g_calls = 0;

// Takes one byte per call.
ssize_t WriteOneByte(int, const void* bytes, std::size_t size) {
  ++g_calls;
  if (size == 0) return 0;
  g_written.push_back(*static_cast<const char*>(bytes));
  return 1;
}

// Takes nothing at first, then fails: a loop that took nothing for a
// success would see the failure instead of hanging.
ssize_t WriteNothing(int, const void*, std::size_t) {
  if (g_calls++ == 0) return 0;
  errno = EIO;
  return -1;
}

// Interrupted once, then takes everything.
ssize_t WriteAfterInterrupt(int, const void* bytes, std::size_t size) {
  if (g_calls++ == 0) {
    errno = EINTR;
    return -1;
  }
  g_written.append(static_cast<const char*>(bytes), size);
  return static_cast<ssize_t>(size);
}

class WriteAllTest : public ::testing::Test {
 protected:
  WriteAllTest() : saved_(SystemCallsForTesting()) {
    g_written.clear();
    g_calls = 0;
  }
  ~WriteAllTest() override { SystemCallsForTesting() = saved_; }

  SystemCalls saved_;
};

TEST_F(WriteAllTest, ShortWritesGoOnWithTheRest) {
  SystemCallsForTesting().write = WriteOneByte;
  EXPECT_EQ(WriteAll(-1, "@ECHO OFF"), 0);
  EXPECT_EQ(g_written, "@ECHO OFF");
  EXPECT_EQ(g_calls, 9);
}

TEST_F(WriteAllTest, AWriteThatTakesNothingIsAFullDisk) {
  SystemCallsForTesting().write = WriteNothing;
  EXPECT_EQ(WriteAll(-1, "x"), ENOSPC);
  EXPECT_EQ(g_calls, 1);
}

TEST_F(WriteAllTest, AnInterruptedWriteIsRetried) {
  SystemCallsForTesting().write = WriteAfterInterrupt;
  EXPECT_EQ(WriteAll(-1, "abc"), 0);
  EXPECT_EQ(g_written, "abc");
}

}  // namespace
}  // namespace host
