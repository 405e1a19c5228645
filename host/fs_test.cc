// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "host/fs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A fresh directory for the opens below, removed with what it holds.
class OpenTest : public ::testing::Test {
 protected:
  OpenTest() {
    char pattern[] = "/tmp/ziri-fs-test-XXXXXX";
    dir_ = mkdtemp(pattern) != nullptr ? pattern : "";
  }
  ~OpenTest() override {
    for (const char* name : {"file", "fifo", "TO_FILE", "TO_FIFO"}) {
      unlink((dir_ + "/" + name).c_str());
    }
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(OpenTest, TheOpensOfAnEntryNeverFollowAFinalLink) {
  // Opening what a link leads to may act (a FIFO's reader wakes, a device
  // answers): a link put in place of the entry judged is never opened.
  ASSERT_FALSE(dir_.empty());
  const int dirfd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirfd, 0);
  const int file = open((dir_ + "/file").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  close(file);
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("file", (dir_ + "/TO_FILE").c_str()), 0);
  ASSERT_EQ(symlink("fifo", (dir_ + "/TO_FIFO").c_str()), 0);
  // A reader on the FIFO, so that an open for writing would succeed.
  const int reader =
      open((dir_ + "/fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  for (const char* link : {"TO_FILE", "TO_FIFO"}) {
    SCOPED_TRACE(link);
    for (auto open_entry : {OpenExistingForWriting, OpenReadOnly}) {
      int fd = -1;
      EXPECT_EQ(open_entry(dirfd, link, &fd), ELOOP);
      if (fd >= 0) close(fd);
    }
  }
  // No writer ever came: the reader sees no hang-up of a writer that left.
  pollfd poll_reader = {reader, POLLIN, 0};
  EXPECT_EQ(poll(&poll_reader, 1, 0), 0);
  close(reader);
  close(dirfd);
}

}  // namespace
}  // namespace host
