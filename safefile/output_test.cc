// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "host/fs.h"
#include "safefile/name_walk.h"
#include "safefile/write_plan.h"
#include "tests/support/temp_dir.h"

namespace ziri {
namespace {

using testing::ReadFile;
using testing::ScopedWorkingDirectory;
using testing::TempDir;
using testing::WriteFile;

// The system calls a writer makes, logged by name, with the `fail_at`-th
// of them (counting from 1; 0: none) failing with EIO. The unnamed file
// may be refused throughout, as a file system without O_TMPFILE does.
struct Calls {
  bool counting = false;
  int fail_at = 0;
  bool refuse_unnamed = false;
  // Nothing can name a file without a name (no capability, no /proc).
  bool refuse_naming = false;
  // The rename over the batch is refused as over a mount point.
  bool busy_rename = false;
  // The file system takes no ACL on the new file.
  bool refuse_acl = false;
  std::vector<std::string> log;
};
Calls g_calls;

// True when the call named `name` is to fail; logs it while counting.
bool Fails(const char* name) {
  if (!g_calls.counting) return false;
  g_calls.log.emplace_back(name);
  if (static_cast<int>(g_calls.log.size()) != g_calls.fail_at) return false;
  errno = EIO;
  return true;
}

ssize_t Write(int fd, const void* bytes, std::size_t size) {
  return Fails("write") ? -1 : write(fd, bytes, size);
}
ssize_t Writev(int fd, const iovec* pieces, int count) {
  return Fails("writev") ? -1 : writev(fd, pieces, count);
}
int Openat(int dirfd, const char* path, int flags, unsigned mode) {
  if (g_calls.refuse_unnamed && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return Fails("openat") ? -1 : openat(dirfd, path, flags, mode);
}
int Fchown(int fd, uid_t uid, gid_t gid) {
  return Fails("fchown") ? -1 : fchown(fd, uid, gid);
}
int Fstat(int fd, struct stat* status) {
  return Fails("fstat") ? -1 : fstat(fd, status);
}
int Fchmod(int fd, mode_t mode) {
  return Fails("fchmod") ? -1 : fchmod(fd, mode);
}
int Linkat(int from_dirfd, const char* from, int to_dirfd, const char* to,
           int flags) {
  if (g_calls.refuse_naming) {
    errno = ENOENT;
    return -1;
  }
  return Fails("linkat") ? -1 : linkat(from_dirfd, from, to_dirfd, to, flags);
}
int Renameat(int from_dirfd, const char* from, int to_dirfd, const char* to) {
  if (g_calls.busy_rename) {
    errno = EBUSY;
    return -1;
  }
  return Fails("renameat") ? -1 : renameat(from_dirfd, from, to_dirfd, to);
}
int Close(int fd) {
  // The descriptor is gone even where the close reports a failure.
  if (Fails("close")) {
    close(fd);
    errno = EIO;
    return -1;
  }
  return close(fd);
}
int Flock(int fd, int operation) {
  return Fails("flock") ? -1 : flock(fd, operation);
}
int Fcntl(int fd, int command, int argument) {
  return Fails("fcntl") ? -1 : fcntl(fd, command, argument);
}
int Ftruncate(int fd, off_t length) {
  return Fails("ftruncate") ? -1 : ftruncate(fd, length);
}
ssize_t Pread(int fd, void* buffer, std::size_t size, off_t at) {
  return Fails("pread") ? -1 : pread(fd, buffer, size, at);
}

// The calls as the host makes them, for those the C library has no
// wrapper of.
host::SystemCalls g_real;

ssize_t Getxattrat(int dirfd, const char* path, int flags, const char* name,
                   void* value, std::size_t size) {
  return Fails("getxattrat")
             ? -1
             : g_real.getxattrat(dirfd, path, flags, name, value, size);
}
ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) {
  return Fails("fgetxattr") ? -1 : fgetxattr(fd, name, value, size);
}
ssize_t Lgetxattr(const char* path, const char* name, void* value,
                  std::size_t size) {
  return Fails("lgetxattr") ? -1 : lgetxattr(path, name, value, size);
}
int Fsetxattr(int fd, const char* name, const void* value, std::size_t size,
              int flags) {
  if (g_calls.refuse_acl) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return Fails("fsetxattr") ? -1 : fsetxattr(fd, name, value, size, flags);
}

constexpr char kAclName[] = "system.posix_acl_access";
// u::rw- u:60002:rw- g::r-- m::rw- o::r--, as the kernel stores it: the
// mode shows 0664, its entries without the mask give 0644.
constexpr unsigned char kNamedUserAcl[] = {
    2,    0, 0, 0,                           //
    0x01, 0, 6, 0, 0xff, 0xff, 0xff, 0xff,   // u::rw-
    0x02, 0, 6, 0, 0x62, 0xea, 0,    0,      // u:60002:rw-
    0x04, 0, 4, 0, 0xff, 0xff, 0xff, 0xff,   // g::r--
    0x10, 0, 6, 0, 0xff, 0xff, 0xff, 0xff,   // m::rw-
    0x20, 0, 4, 0, 0xff, 0xff, 0xff, 0xff};  // o::r--

// The file's access ACL as stored; empty where it has none.
std::string AclOf(const std::string& path) {
  char bytes[512];
  const ssize_t got = getxattr(path.c_str(), kAclName, bytes, sizeof bytes);
  return got < 0 ? std::string() : std::string(bytes, got);
}

const std::string kNamedUserAclBytes(
    reinterpret_cast<const char*>(kNamedUserAcl), sizeof kNamedUserAcl);

class OutputTest : public ::testing::Test {
 protected:
  OutputTest() : saved_(host::SystemCallsForTesting()), cwd_(dir_.path()) {
    g_real = saved_;
    host::SystemCallsForTesting() = {
        .write = Write,
        .writev = Writev,
        .openat = Openat,
        .fchown = Fchown,
        .fstat = Fstat,
        .fchmod = Fchmod,
        .linkat = Linkat,
        .renameat = Renameat,
        .close = Close,
        .flock = Flock,
        .fcntl = Fcntl,
        .ftruncate = Ftruncate,
        .pread = Pread,
        .getxattrat = Getxattrat,
        .fgetxattr = Fgetxattr,
        .lgetxattr = Lgetxattr,
        .fsetxattr = Fsetxattr,
    };
    g_calls = Calls{};
  }
  ~OutputTest() override { host::SystemCallsForTesting() = saved_; }

  // Writes "new" to ZIRI.BAT as the walk and the plan judge it, with the
  // `fail_at`-th call of the writer failing; on a failure abandons it, as
  // the end of the run would. Returns whether the batch was put in place.
  bool WriteBatch(int fail_at, WriteWay expected_way) {
    g_calls.fail_at = fail_at;
    g_calls.log.clear();
    Output out;
    EXPECT_FALSE(WalkDosName("ZIRI.BAT", &out.target(), true));
    WritePlan plan;
    EXPECT_FALSE(PlanWrite(out.target(), &plan));
    EXPECT_EQ(plan.way, expected_way);
    g_calls.counting = true;
    Failure failure = out.Open(plan);
    if (!failure) {
      if (int err = host::WriteAll(out.fd(), "new"); err != 0) {
        failure = Failure::OfErrno(err, Call::kWrite);
      }
    }
    if (!failure) failure = out.Commit();
    g_calls.counting = false;
    if (failure) {
      // The failed call's errno; where the hidden file is opened again over
      // a mount point, a status it cannot take means it changed.
      EXPECT_TRUE(failure.err() == EIO ||
                  failure.refusal() == Refusal::kChanged)
          << failure.Cause();
      out.Abandon();
    }
    // A second abandon, or one after the commit, changes nothing: what the
    // writer left is seen before it.
    const std::vector<std::string> entries = dir_.Entries();
    const std::optional<std::string> bytes = ReadFile(dir_ / "ZIRI.BAT");
    out.Abandon();
    EXPECT_EQ(dir_.Entries(), entries);
    EXPECT_EQ(ReadFile(dir_ / "ZIRI.BAT"), bytes);
    for (const std::string& entry : entries) {
      EXPECT_FALSE(entry.starts_with(".ziri-")) << entry;
    }
    return !failure;
  }

  // The old batch, with the ACL where the test gives it one; false where
  // the file system keeps no ACLs.
  bool WriteOld() {
    WriteFile(dir_ / "ZIRI.BAT", "old");
    if (!with_acl_) return true;
    return setxattr((dir_ / "ZIRI.BAT").c_str(), kAclName, kNamedUserAcl,
                    sizeof kNamedUserAcl, 0) == 0;
  }

  // The calls of a run that nothing fails.
  std::vector<std::string> CleanRun(WriteWay way) {
    WriteOld();
    EXPECT_TRUE(WriteBatch(0, way));
    EXPECT_EQ(ReadFile(dir_ / "ZIRI.BAT"), "new");
    return g_calls.log;
  }

  // Fails each call of the writer in turn. Before the step `cut` (the
  // first call of that name in a clean run; none: never) a failure leaves
  // the old batch whole, from it on empty; a run whose failing call came
  // after the batch was in place succeeded; nothing hidden is left.
  void FailEachStep(WriteWay way, const std::string& cut) {
    const std::vector<std::string> clean = CleanRun(way);
    ASSERT_FALSE(clean.empty());
    std::size_t cut_at = clean.size() + 1;
    for (std::size_t i = 0; i < clean.size(); ++i) {
      if (clean[i] == cut) {
        cut_at = i + 1;
        break;
      }
    }
    for (std::size_t n = 1; n <= clean.size(); ++n) {
      SCOPED_TRACE("failing call " + std::to_string(n) + ", " + clean[n - 1]);
      WriteOld();
      const bool done = WriteBatch(static_cast<int>(n), way);
      const std::string expected = done ? "new" : n >= cut_at ? "" : "old";
      EXPECT_EQ(ReadFile(dir_ / "ZIRI.BAT"), expected);
    }
  }

  bool with_acl_ = false;
  host::SystemCalls saved_;
  TempDir dir_;
  ScopedWorkingDirectory cwd_;
};

TEST_F(OutputTest, AReplacementFailingAtAnyStepLeavesTheOldBatch) {
  FailEachStep(WriteWay::kReplace, "");
}

TEST_F(OutputTest, AHiddenNamedReplacementFailingAtAnyStepLeavesTheOldBatch) {
  g_calls.refuse_unnamed = true;
  FailEachStep(WriteWay::kReplace, "");
}

TEST_F(OutputTest, ACopyForAFileNothingCanNameFailingLeavesTheOldBatch) {
  g_calls.refuse_naming = true;
  FailEachStep(WriteWay::kReplace, "");
}

// The ACL is set on the new file; where that fails (even with EIO) the
// run goes on with the mode the ACL's entries give.
TEST_F(OutputTest, AReplacementKeepingAnAclFailingAtAnyStepLeavesTheOldBatch) {
  with_acl_ = true;
  if (!WriteOld()) GTEST_SKIP() << "no ACLs on the file system of /tmp";
  for (bool refuse_unnamed : {false, true}) {
    g_calls.refuse_unnamed = refuse_unnamed;
    const std::vector<std::string> clean = CleanRun(WriteWay::kReplace);
    EXPECT_NE(std::find(clean.begin(), clean.end(), "fsetxattr"), clean.end());
    FailEachStep(WriteWay::kReplace, "");
  }
}

TEST_F(OutputTest, AReplacementKeepsTheOldBatchsAclOrItsModeWithoutTheMask) {
  with_acl_ = true;
  if (!WriteOld()) GTEST_SKIP() << "no ACLs on the file system of /tmp";
  struct Case {
    const char* what;
    bool refuse_unnamed;
    bool refuse_naming;
  };
  for (const Case& c : {Case{"without a name", false, false},
                        Case{"by a hidden name", true, false},
                        Case{"copied to a hidden name", false, true}}) {
    for (bool refuse_acl : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (refuse_acl ? ", no ACL taken" : ""));
      g_calls.refuse_unnamed = c.refuse_unnamed;
      g_calls.refuse_naming = c.refuse_naming;
      g_calls.refuse_acl = refuse_acl;
      ASSERT_TRUE(WriteOld());
      struct stat old;
      ASSERT_EQ(stat((dir_ / "ZIRI.BAT").c_str(), &old), 0);
      ASSERT_TRUE(WriteBatch(0, WriteWay::kReplace));
      struct stat now;
      ASSERT_EQ(stat((dir_ / "ZIRI.BAT").c_str(), &now), 0);
      EXPECT_NE(now.st_ino, old.st_ino);
      EXPECT_EQ(ReadFile(dir_ / "ZIRI.BAT"), "new");
      EXPECT_EQ(AclOf(dir_ / "ZIRI.BAT"),
                refuse_acl ? std::string() : kNamedUserAclBytes);
      EXPECT_EQ(now.st_mode & 07777, refuse_acl ? 0644u : 0664u);
    }
  }
}

TEST_F(OutputTest, OverAMountPointTheBatchIsWrittenInPlaceAndCutOnFailure) {
  // The rename refused as over a mount point: the bytes go into the batch
  // itself, which is whole until that write's cut and empty from it on.
  g_calls.busy_rename = true;
  FailEachStep(WriteWay::kReplace, "ftruncate");
  g_calls.refuse_unnamed = true;
  FailEachStep(WriteWay::kReplace, "ftruncate");
}

TEST_F(OutputTest, InPlaceAFailureBeforeTheCutLeavesItWholeAfterItEmpty) {
  // A second name of our own in our own directory: written in place, so
  // that both names see the new bytes.
  WriteFile(dir_ / "ZIRI.BAT", "old");
  ASSERT_EQ(link((dir_ / "ZIRI.BAT").c_str(), (dir_ / "OTHER").c_str()), 0);
  FailEachStep(WriteWay::kInPlace, "ftruncate");
  EXPECT_EQ(ReadFile(dir_ / "OTHER"), ReadFile(dir_ / "ZIRI.BAT"));
}

}  // namespace
}  // namespace ziri
