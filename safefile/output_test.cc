// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/output.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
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
  // Nothing can name a file without a name (no capability, no /proc):
  // every linkat fails with ENOENT; or with this errno instead.
  bool refuse_naming = false;
  int naming_err = ENOENT;
  // The rename over the batch is refused as over a mount point.
  bool busy_rename = false;
  // The batch's directory is on an overlay.
  bool on_overlay = false;
  // The directory (a path) whose files an open for writing copies up, as
  // an overlay with index=on does a lower file: a new file with the same
  // bytes, mode, owner and group takes each of the old one's names there.
  std::string copy_up_in;
  // Called before each open and rename with its path: what another
  // process does meanwhile.
  std::function<void(const char* call, const char* path)> meanwhile;
  // The file system takes no ACL on the new file.
  bool refuse_acl = false;
  std::vector<std::string> log;
  // The names that the writer made (an exclusive create, a link) and
  // removed.
  std::vector<std::string> made;
  std::vector<std::string> unlinked;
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
// What an overlay's first write to a lower file does (see copy_up_in).
void CopyUp(const std::string& dir, const std::string& name) {
  struct stat old {};
  if (lstat((dir + "/" + name).c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
    return;
  }
  const std::string copy = dir + "/.copy-up";
  WriteFile(copy, ReadFile(dir + "/" + name).value_or(""));
  ASSERT_EQ(chown(copy.c_str(), old.st_uid, old.st_gid), 0);
  ASSERT_EQ(chmod(copy.c_str(), old.st_mode & 07777), 0);
  std::vector<std::string> names;
  if (DIR* listing = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(listing))
      names.emplace_back(entry->d_name);
    closedir(listing);
  }
  for (const std::string& entry : names) {
    struct stat other {};
    if (lstat((dir + "/" + entry).c_str(), &other) != 0 ||
        other.st_ino != old.st_ino) {
      continue;
    }
    ASSERT_EQ(link(copy.c_str(), (dir + "/.copy-up-name").c_str()), 0);
    ASSERT_EQ(
        rename((dir + "/.copy-up-name").c_str(), (dir + "/" + entry).c_str()),
        0);
  }
  unlink(copy.c_str());
}

int Openat(int dirfd, const char* path, int flags, unsigned mode) {
  if (g_calls.refuse_unnamed && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if (g_calls.counting && g_calls.meanwhile) g_calls.meanwhile("openat", path);
  if (g_calls.counting && !g_calls.copy_up_in.empty() &&
      (flags & O_ACCMODE) != O_RDONLY && (flags & O_CREAT) == 0) {
    CopyUp(g_calls.copy_up_in, path);
  }
  if (Fails("openat")) return -1;
  const int fd = openat(dirfd, path, flags, mode);
  if (fd >= 0 && (flags & O_EXCL) != 0) g_calls.made.emplace_back(path);
  return fd;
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
    errno = g_calls.naming_err;
    return -1;
  }
  if (Fails("linkat")) return -1;
  if (linkat(from_dirfd, from, to_dirfd, to, flags) != 0) return -1;
  if (g_calls.counting) g_calls.made.emplace_back(to);
  return 0;
}
int Renameat(int from_dirfd, const char* from, int to_dirfd, const char* to) {
  if (g_calls.counting && g_calls.meanwhile) g_calls.meanwhile("renameat", to);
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
int Fstatfs(int fd, struct statfs* status) {
  if (fstatfs(fd, status) != 0) return -1;
  // The overlay file system's magic number (linux/magic.h).
  if (g_calls.on_overlay) status->f_type = 0x794c7630;
  return 0;
}
// Removing a name is the clean-up after a failure, never failed itself:
// the names removed are kept apart.
int Unlinkat(int dirfd, const char* name, int flags) {
  if (g_calls.counting) g_calls.unlinked.emplace_back(name);
  return unlinkat(dirfd, name, flags);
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
        .getdents64 = saved_.getdents64,
        .unlinkat = Unlinkat,
        .faccessat = saved_.faccessat,
        .fstatfs = Fstatfs,
        .getxattrat = Getxattrat,
        .fgetxattr = Fgetxattr,
        .lgetxattr = Lgetxattr,
        .fsetxattr = Fsetxattr,
    };
    g_calls = Calls{};
  }
  ~OutputTest() override { host::SystemCallsForTesting() = saved_; }

  // Writes "new" to ZIRI.BAT as the walk and the plan judge it, the
  // directory's status with `attributes` as the kernel would tell them
  // (append-only), with the `fail_at`-th call of the writer failing; on a
  // failure abandons it, as the end of the run would. Returns the failure
  // of the plan or the write.
  Failure RunWriter(int fail_at, std::optional<WriteWay> expected_way,
                    std::uint64_t attributes = 0) {
    g_calls.fail_at = fail_at;
    g_calls.log.clear();
    g_calls.made.clear();
    g_calls.unlinked.clear();
    Output out;
    EXPECT_FALSE(WalkDosName("ZIRI.BAT", &out.target(), true));
    const host::FileInfo* directory = nullptr;
    EXPECT_EQ(DirectoryStatus(out.target(), &directory), 0);
    out.target().directory_info.attributes |= attributes;
    WritePlan plan;
    Failure failure = PlanWrite(out.target(), &plan);
    if (failure) return failure;
    if (expected_way) {
      EXPECT_EQ(plan.way, *expected_way);
    }
    g_calls.counting = true;
    failure = out.Open(plan);
    if (!failure) {
      if (int err = host::WriteAll(out.fd(), "new"); err != 0) {
        failure = Failure::OfErrno(err, Call::kWrite);
      }
    }
    if (!failure) failure = out.Commit();
    if (failure) out.Abandon();
    g_calls.counting = false;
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
    // Only a name it made is removed: another may have been made meanwhile.
    for (const std::string& name : g_calls.unlinked) {
      EXPECT_TRUE(std::find(g_calls.made.begin(), g_calls.made.end(), name) !=
                  g_calls.made.end())
          << "removed " << name << ", which it never made";
    }
    return failure;
  }

  // As RunWriter; returns whether the batch was put in place.
  bool WriteBatch(int fail_at, WriteWay expected_way) {
    const Failure failure = RunWriter(fail_at, expected_way);
    // The failed call's errno; where the hidden file is opened again over
    // a mount point, a status it cannot take means it changed.
    if (failure) {
      EXPECT_TRUE(failure.err() == EIO ||
                  failure.refusal() == Refusal::kChanged)
          << failure.Cause();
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

// The ways a batch is written, each forced through the seam. The main way
// names a file made without a name and renames it over the batch; the
// others stand in where a file system or the directory refuses a step.
struct Way {
  const char* name;
  bool refuse_unnamed = false;
  bool refuse_naming = false;
  bool busy_rename = false;
  bool append_only = false;
  // What the way writes: a new batch, an old one, or both.
  bool for_new = true;
  bool for_old = true;
  // The old batch itself is written: where the rules forbid that, the way
  // refuses.
  bool in_place = false;
  // On an overlay, where that write goes to a copy made up at its open.
  bool copy_up = false;
};
const Way kWays[] = {
    {.name = "without a name, linked and renamed"},
    {.name = "no O_TMPFILE: a hidden file by name", .refuse_unnamed = true},
    {.name = "nothing names a file without one: a named copy",
     .refuse_naming = true},
    {.name = "append-only, new: linked as the batch itself",
     .append_only = true,
     .for_old = false},
    {.name = "append-only, new, no O_TMPFILE: made by its own name",
     .refuse_unnamed = true,
     .append_only = true,
     .for_old = false},
    {.name = "append-only, new, nothing names it: copied to its own name",
     .refuse_naming = true,
     .append_only = true,
     .for_old = false},
    {.name = "append-only, old: in place",
     .append_only = true,
     .for_new = false,
     .in_place = true},
    {.name = "an overlay's lower file, append-only: in place, into the copy "
             "made up at its open",
     .append_only = true,
     .for_new = false,
     .in_place = true,
     .copy_up = true},
    {.name = "the rename refused over a mount point: in place",
     .busy_rename = true,
     .for_new = false,
     .in_place = true},
    {.name = "no O_TMPFILE, the rename refused over a mount point: in place",
     .refuse_unnamed = true,
     .busy_rename = true,
     .for_new = false,
     .in_place = true},
};

constexpr unsigned kUs = ~0u;  // The user and group running the test.

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

// A rule of the shared-host table for a batch written: the world, and
// the batch it must leave, whichever way it is written.
struct Rule {
  std::string what;
  mode_t directory_mode;
  mode_t umask;
  bool old_batch;  // Else a new one.
  mode_t old_mode = 0;
  unsigned old_uid = kUs, old_gid = kUs;
  bool second_name = false;  // The old batch has another, OTHER.
  // At its open to be written in place, the old batch is swapped for
  // PLANTED, a second name of VICTIM: opening it must find that out.
  bool swapped_at_open = false;
  // Refused on every way, before anything is made.
  Refusal refused = Refusal::kNone;
  // The batch written.
  mode_t mode;
  unsigned uid = kUs, gid = kUs;
  // Where it may be written in place (its identity kept); else a way that
  // writes in place refuses and leaves it as it was.
  bool in_place_allowed = true;
};

class RulesByWaysTest : public OutputTest {
 protected:
  void Check(const Rule& rule) {
    const unsigned us = geteuid();
    const unsigned our_group = getegid();
    auto id = [](unsigned given, unsigned ours) {
      return given == kUs ? ours : given;
    };
    for (const Way& way : kWays) {
      if (!(rule.old_batch ? way.for_old : way.for_new)) continue;
      SCOPED_TRACE(rule.what + ", " + way.name);
      const std::string batch = dir_ / "ZIRI.BAT";
      unlink(batch.c_str());
      ASSERT_EQ(chmod(dir_.path().c_str(), rule.directory_mode), 0);
      struct stat before {};
      if (rule.old_batch) {
        WriteFile(batch, "old");
        ASSERT_EQ(chown(batch.c_str(), id(rule.old_uid, us),
                        id(rule.old_gid, our_group)),
                  0);
        ASSERT_EQ(chmod(batch.c_str(), rule.old_mode), 0);
        ASSERT_EQ(stat(batch.c_str(), &before), 0);
      }
      for (const char* name : {"OTHER", "VICTIM", "PLANTED"}) {
        unlink((dir_ / name).c_str());
      }
      if (rule.second_name) {
        ASSERT_EQ(link(batch.c_str(), (dir_ / "OTHER").c_str()), 0);
      }
      if (rule.swapped_at_open) {
        WriteFile(dir_ / "VICTIM", "victim");
        ASSERT_EQ(link((dir_ / "VICTIM").c_str(), (dir_ / "PLANTED").c_str()),
                  0);
      }
      g_calls = Calls{};
      g_calls.refuse_unnamed = way.refuse_unnamed;
      g_calls.refuse_naming = way.refuse_naming;
      g_calls.busy_rename = way.busy_rename;
      g_calls.on_overlay = way.copy_up;
      if (way.copy_up) g_calls.copy_up_in = dir_.path();
      bool swapped = false;
      if (rule.swapped_at_open) {
        g_calls.meanwhile = [&](const char* call, const char* path) {
          if (swapped || std::string(call) != "openat" ||
              std::string(path) != "ZIRI.BAT") {
            return;
          }
          swapped = true;
          rename((dir_ / "PLANTED").c_str(), batch.c_str());
        };
      }
      // Held open, the old batch keeps its inode number from a file made
      // meanwhile, as an overlay's lower file keeps it from the copy.
      const int held = rule.old_batch ? open(batch.c_str(), O_RDONLY) : -1;
      const mode_t saved_umask = umask(rule.umask);
      const Failure failure = RunWriter(
          0, std::nullopt, way.append_only ? host::kAttributeAppend : 0);
      umask(saved_umask);
      if (held >= 0) close(held);
      struct stat after {};
      ASSERT_EQ(stat(batch.c_str(), &after), 0);
      if (rule.refused != Refusal::kNone) {
        EXPECT_EQ(failure.refusal(), rule.refused) << failure.Cause();
        EXPECT_EQ(ReadFile(batch), "old");
        EXPECT_EQ(after.st_ino, before.st_ino);
        continue;
      }
      if (rule.swapped_at_open) {
        EXPECT_EQ(ReadFile(dir_ / "VICTIM"), "victim");
      }
      if (way.in_place && !rule.in_place_allowed) {
        EXPECT_TRUE(failure) << "written in place";
        EXPECT_FALSE(swapped) << "opened to be written in place";
        EXPECT_EQ(ReadFile(batch), "old");
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(Octal(after.st_mode & 07777), Octal(rule.old_mode));
        EXPECT_EQ(after.st_uid, id(rule.old_uid, us));
        continue;
      }
      if (rule.swapped_at_open) {
        if (way.in_place) {
          EXPECT_TRUE(swapped);
          EXPECT_EQ(failure.refusal(), Refusal::kChanged) << failure.Cause();
          EXPECT_EQ(ReadFile(batch), "victim");
          continue;
        }
        EXPECT_FALSE(swapped);
      }
      EXPECT_FALSE(failure) << failure.Cause();
      EXPECT_EQ(ReadFile(batch), "new");
      if (way.in_place && !way.copy_up) {
        EXPECT_EQ(after.st_ino, before.st_ino);
      }
      EXPECT_EQ(Octal(after.st_mode & 07777), Octal(rule.mode));
      EXPECT_EQ(after.st_uid, id(rule.uid, us));
      EXPECT_EQ(after.st_gid, id(rule.gid, our_group));
    }
  }
};

TEST_F(RulesByWaysTest, TheModeOfANewBatchAndOfOursOnEveryWay) {
  const Rule rules[] = {
      {.what = "a new batch, umask 022",
       .directory_mode = 0755,
       .umask = 022,
       .old_batch = false,
       .mode = 0644},
      // Never read-only for its owner.
      {.what = "a new batch, umask 277",
       .directory_mode = 0755,
       .umask = 0277,
       .old_batch = false,
       .mode = 0600},
      // In a directory others may write, no group or other write bit.
      {.what = "a new batch in a 0777 directory, umask 000",
       .directory_mode = 0777,
       .umask = 0,
       .old_batch = false,
       .mode = 0644},
      // Ours takes its permission bits, whatever the umask.
      {.what = "our 0640 batch, umask 022",
       .directory_mode = 0755,
       .umask = 022,
       .old_batch = true,
       .old_mode = 0640,
       .mode = 0640},
      {.what = "a new batch in a 1777 directory, umask 000",
       .directory_mode = 01777,
       .umask = 0,
       .old_batch = false,
       .mode = 0644},
      // A second name where others may write: anyone may have made it, so
      // the batch is replaced taking nothing, never written through.
      {.what = "our 0640 batch with a second name in a 0777 directory",
       .directory_mode = 0777,
       .umask = 0,
       .old_batch = true,
       .old_mode = 0640,
       .second_name = true,
       .mode = 0644,
       .in_place_allowed = false},
      // The copy an overlay makes up is judged as the walk would judge it:
      // here a second name where others may write, written through on no
      // way.
      // (Others may have moved it in here, so the ways that write in place
      // refuse before any open.)
      {.what = "our 0644 batch in a 1777 directory, swapped at its open",
       .directory_mode = 01777,
       .umask = 022,
       .old_batch = true,
       .old_mode = 0644,
       .swapped_at_open = true,
       .mode = 0644,
       .in_place_allowed = false},
      {.what = "our read-only 0444 batch",
       .directory_mode = 0755,
       .umask = 022,
       .old_batch = true,
       .old_mode = 0444,
       .refused = Refusal::kReadOnly,
       .mode = 0444},
      {.what = "our 0604 batch, umask 077",
       .directory_mode = 0755,
       .umask = 077,
       .old_batch = true,
       .old_mode = 0604,
       .mode = 0604},
  };
  for (const Rule& rule : rules) Check(rule);
}

TEST_F(RulesByWaysTest, OwnersAndGroupsOnEveryWay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another";
  const Rule rules[] = {
      // Only the group differs: it is kept.
      {.what = "our 0640 batch of group 60001",
       .directory_mode = 0755,
       .umask = 022,
       .old_batch = true,
       .old_mode = 0640,
       .old_gid = 60001,
       .mode = 0640,
       .gid = 60001},
      {.what = "60001's batch in our 0755 directory",
       .directory_mode = 0755,
       .umask = 022,
       .old_batch = true,
       .old_mode = 0644,
       .old_uid = 60001,
       .old_gid = 60001,
       .mode = 0644,
       .uid = 60001,
       .gid = 60001},
      // Another user's file where others may write: replaced by ours, and
      // never written through.
      {.what = "60001's 0666 batch in a 0777 directory, umask 000",
       .directory_mode = 0777,
       .umask = 0,
       .old_batch = true,
       .old_mode = 0666,
       .old_uid = 60001,
       .old_gid = 60001,
       .mode = 0644,
       .in_place_allowed = false},
  };
  for (const Rule& rule : rules) Check(rule);
}

// What another process may do meanwhile on the ways that fall back, and
// what the kernel may refuse there: each is told for what it is, and the
// batch is left as it was.
TEST_F(OutputTest, RacesAndRefusalsOnTheFallbackWays) {
  struct {
    std::string what;
    bool old_batch;
    bool refuse_unnamed = false;
    bool busy_rename = false;
    int naming_err = 0;  // Every linkat fails with it; 0: none does.
    bool append_only = false;
    int fail_at = 0;  // The call of the writer failing with EIO.
    // Before an open or a rename of this name (a hidden one: ".ziri-").
    const char* meanwhile_call = nullptr;
    const char* meanwhile_on = nullptr;
    std::function<void(const std::string& dir)> act = nullptr;
    Refusal refusal = Refusal::kNone;
    int err = 0;
    std::string left = "";  // The batch's bytes afterwards; "": none.
  } cases[] = {
      // The hidden name that was never made is never removed: another may
      // have made it meanwhile.
      {.what = "O_TMPFILE and the hidden file refused",
       .old_batch = true,
       .refuse_unnamed = true,
       .fail_at = 1,
       .err = EIO,
       .left = "old"},
      // Closed already, the hidden file is opened again by name to be
      // written into the batch: it must be the file made.
      {.what = "the hidden file swapped while the rename is refused",
       .old_batch = true,
       .refuse_unnamed = true,
       .busy_rename = true,
       .meanwhile_call = "renameat",
       .meanwhile_on = "ZIRI.BAT",
       .act =
           [](const std::string& dir) {
             const std::string hidden = dir + "/" + g_calls.made.back();
             WriteFile(dir + "/swapped", "swapped");
             rename((dir + "/swapped").c_str(), hidden.c_str());
           },
       .refusal = Refusal::kChanged,
       .left = "old"},
      // Named straight as the batch in an append-only directory: a batch
      // there now appeared since the walk.
      {.what = "append-only, the batch appeared before it is linked",
       .old_batch = false,
       .naming_err = EEXIST,
       .append_only = true,
       .refusal = Refusal::kChanged},
      {.what = "append-only, the batch appeared before it is made by name",
       .old_batch = false,
       .refuse_unnamed = true,
       .append_only = true,
       .meanwhile_call = "openat",
       .meanwhile_on = "ZIRI.BAT",
       .act =
           [](const std::string& dir) {
             WriteFile(dir + "/ZIRI.BAT", "planted");
           },
       .refusal = Refusal::kChanged,
       .left = "planted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string batch = dir_ / "ZIRI.BAT";
    unlink(batch.c_str());
    unlink((dir_ / "swapped").c_str());
    if (c.old_batch) WriteFile(batch, "old");
    g_calls = Calls{};
    g_calls.refuse_unnamed = c.refuse_unnamed;
    g_calls.busy_rename = c.busy_rename;
    g_calls.refuse_naming = c.naming_err != 0;
    g_calls.naming_err = c.naming_err;
    bool acted = c.meanwhile_call == nullptr;
    g_calls.meanwhile = [&](const char* call, const char* path) {
      if (acted || std::string(call) != c.meanwhile_call ||
          std::string(path) != c.meanwhile_on) {
        return;
      }
      acted = true;
      c.act(dir_.path());
    };
    const Failure failure = RunWriter(
        c.fail_at, std::nullopt, c.append_only ? host::kAttributeAppend : 0);
    EXPECT_TRUE(acted);
    EXPECT_EQ(failure.refusal(), c.refusal) << failure.Cause();
    EXPECT_EQ(failure.err(), c.err) << failure.Cause();
    if (c.left.empty()) {
      EXPECT_EQ(ReadFile(batch), std::nullopt);
    } else {
      EXPECT_EQ(ReadFile(batch), c.left);
    }
    if (c.fail_at != 0) {
      EXPECT_EQ(g_calls.unlinked, std::vector<std::string>{});
    }
  }
}

// The descriptors this process holds.
int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// A writer given up without its commit or an abandon, as a caller that
// returns early would: its destructor discards a new file and cuts one
// emptied in place, and no descriptor of it stays open.
TEST_F(OutputTest, AWriterDestroyedUnfinishedLeavesNothingOpenOrHidden) {
  for (const Way& way : kWays) {
    if (way.copy_up) continue;  // The same writer as the way before it.
    for (const bool old_batch : {true, false}) {
      if (!(old_batch ? way.for_old : way.for_new)) continue;
      SCOPED_TRACE(std::string(way.name) + (old_batch ? ", old" : ", new"));
      const std::string batch = dir_ / "ZIRI.BAT";
      unlink(batch.c_str());
      if (old_batch) WriteFile(batch, "old");
      g_calls = Calls{};
      g_calls.refuse_unnamed = way.refuse_unnamed;
      g_calls.refuse_naming = way.refuse_naming;
      g_calls.busy_rename = way.busy_rename;
      const int before = OpenDescriptors();
      {
        Output out;
        ASSERT_FALSE(WalkDosName("ZIRI.BAT", &out.target(), true));
        const host::FileInfo* directory = nullptr;
        ASSERT_EQ(DirectoryStatus(out.target(), &directory), 0);
        if (way.append_only) {
          out.target().directory_info.attributes |= host::kAttributeAppend;
        }
        WritePlan plan;
        ASSERT_FALSE(PlanWrite(out.target(), &plan));
        ASSERT_FALSE(out.Open(plan));
        ASSERT_EQ(host::WriteAll(out.fd(), "new"), 0);
        EXPECT_GT(OpenDescriptors(), before);
      }
      EXPECT_EQ(OpenDescriptors(), before);
      for (const std::string& entry : dir_.Entries()) {
        EXPECT_FALSE(entry.starts_with(".ziri-")) << entry;
      }
      // Replaced: the old batch whole, or none; in place: cut to nothing
      // (a batch made by its own name stays so, empty). Over a mount point
      // the batch is written in place only at the commit.
      const bool in_place =
          (way.in_place && !way.busy_rename) ||
          (!old_batch && way.append_only && way.refuse_unnamed);
      if (in_place) {
        EXPECT_EQ(ReadFile(batch), "");
      } else if (old_batch) {
        EXPECT_EQ(ReadFile(batch), "old");
      } else {
        EXPECT_EQ(ReadFile(batch), std::nullopt);
      }
    }
  }
}

}  // namespace
}  // namespace ziri
