// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

// The write plan where nothing can be renamed over the batch, and which
// access ACLs a judgement reads: only those its verdict rests on.
#include "safefile/write_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "host/fs.h"
#include "safefile/name_walk.h"
#include "tests/support/in_process.h"

namespace ziri {
namespace {

// Where the batch's directory keeps its entries (chattr +a, +i) or the
// batch is a mount point, as the kernel tells it: a replacement can be
// neither renamed over the batch nor left hidden, so it is written in
// place, or named straight as the batch where that is missing and the
// directory takes new entries; else refused before anything is made.
TEST(WritePlanTest, WhereNothingCanBeRenamedOverTheBatch) {
  constexpr std::uint64_t kNone = 0;
  struct {
    std::string world;
    std::uint64_t directory_attributes;
    bool batch_exists;
    std::uint64_t batch_attributes;
    WriteWay way;  // Where planned.
    bool named_as_target;
    Refusal refusal;  // kNone: planned.
  } cases[] = {
      {"plain, missing", kNone, false, kNone, WriteWay::kReplace, false,
       Refusal::kNone},
      {"plain, ours", kNone, true, kNone, WriteWay::kReplace, false,
       Refusal::kNone},
      {"append-only, missing", host::kAttributeAppend, false, kNone,
       WriteWay::kReplace, true, Refusal::kNone},
      {"append-only, ours", host::kAttributeAppend, true, kNone,
       WriteWay::kInPlace, false, Refusal::kNone},
      {"immutable, missing", host::kAttributeImmutable, false, kNone,
       WriteWay::kReplace, false, Refusal::kKeepsEntries},
      {"immutable, ours", host::kAttributeImmutable, true, kNone,
       WriteWay::kInPlace, false, Refusal::kNone},
      {"both, missing", host::kAttributeAppend | host::kAttributeImmutable,
       false, kNone, WriteWay::kReplace, false, Refusal::kKeepsEntries},
      {"a mount point, ours", kNone, true, host::kAttributeMountRoot,
       WriteWay::kInPlace, false, Refusal::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.world);
    TempDir dir;
    if (c.batch_exists) WriteFile(dir / "ZIRI.BAT", "old");
    ScopedWorkingDirectory cwd(dir.path());
    WalkedName target;
    ASSERT_FALSE(WalkDosName("ZIRI.BAT", &target, true));
    ASSERT_EQ(target.exists, c.batch_exists);
    // The statuses as the kernel tells them with these attributes.
    const host::FileInfo* directory = nullptr;
    ASSERT_EQ(DirectoryStatus(target, &directory), 0);
    target.directory_info.attributes |= c.directory_attributes;
    target.entry.attributes |= c.batch_attributes;
    WritePlan plan;
    const Failure failure = PlanWrite(target, &plan);
    EXPECT_EQ(failure.refusal(), c.refusal) << failure.Cause();
    if (c.refusal != Refusal::kNone) continue;
    EXPECT_EQ(plan.way, c.way);
    EXPECT_EQ(plan.named_as_target, c.named_as_target);
  }
}

// The ACL reads asked of the seam: of a directory itself, or of an entry.
int g_directory_reads = 0;
int g_entry_reads = 0;

ssize_t CountedGetxattrat(int, const char* path, int, const char*, void*,
                          std::size_t) {
  ++(std::string(path) == "." ? g_directory_reads : g_entry_reads);
  errno = ENODATA;
  return -1;
}

class AclReadsTest : public ::testing::Test {
 protected:
  AclReadsTest() : saved_(host::SystemCallsForTesting()), cwd_(dir_.path()) {
    host::SystemCallsForTesting().getxattrat = CountedGetxattrat;
  }
  ~AclReadsTest() override { host::SystemCallsForTesting() = saved_; }

  host::SystemCalls saved_;
  TempDir dir_;
  ScopedWorkingDirectory cwd_;
};

TEST_F(AclReadsTest, OnlyTheAclsAVerdictRestsOnAreRead) {
  struct Case {
    const char* what;
    unsigned directory_mode;
    unsigned file_mode;  // 0: no file.
    bool writing;
    bool in_current;  // The run's current directory, whose status the walk
                      // has not asked for.
    int directory_reads;
    int entry_reads;
    unsigned parent_mode = 0;  // Else the directory is in one of this mode.
  };
  const Case cases[] = {
      // A verdict that anyone may read it rests on whether anyone may: the
      // ACL's.
      {"an other-readable file in the current 0755 directory", 0755, 0644,
       false, true, 0, 1},
      // In a directory nobody else may write, nobody else's rights count.
      {"an other-readable file in our 0755 directory", 0755, 0644, false, false,
       0, 0},
      {"our 0600 file in the current 0755 directory", 0755, 0600, false, true,
       0, 0},
      // The group bits let someone write it: who may is the ACL's, and so
      // who may read what they could have put there.
      {"our 0640 file in our 0775 directory", 0775, 0640, false, false, 1, 1},
      // The replacement takes its mode, and so its ACL.
      {"our batch in our 0755 directory", 0755, 0644, true, false, 0, 1},
      {"no batch in our 0755 directory", 0755, 0, true, false, 0, 0},
      // Replaced taking nothing: nothing of it counts.
      {"our batch in our 0775 directory", 0775, 0644, true, false, 1, 0},
      // Our 0755 directory in one whose group bits let others write it:
      // who may is that directory's ACL's; and whoever could have put ours
      // there with what it holds, who may read or write the file (or a
      // node) is the file's ACL's.
      {"an other-readable file in our 0755 directory in a 0777 one", 0755, 0644,
       false, false, 1, 1, 0777},
      {"an other-readable file in our 0755 directory in a 0775 one", 0755, 0644,
       false, false, 1, 1, 0775},
  };
  char n = '0';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = "d";
    dir.push_back(n++);
    if (c.parent_mode != 0) {
      ASSERT_EQ(mkdir((dir_ / dir).c_str(), 0700), 0);
      ASSERT_EQ(chmod((dir_ / dir).c_str(), c.parent_mode), 0);
      dir += "/sub";
    }
    ASSERT_EQ(mkdir((dir_ / dir).c_str(), 0700), 0);
    ASSERT_EQ(chmod((dir_ / dir).c_str(), c.directory_mode), 0);
    if (c.file_mode != 0) {
      WriteFile(dir_ / dir + "/ZIRI.BAT", "old");
      ASSERT_EQ(chmod((dir_ / dir + "/ZIRI.BAT").c_str(), c.file_mode), 0);
    }
    std::optional<ScopedWorkingDirectory> in(std::nullopt);
    if (c.in_current) in.emplace(dir_ / dir);
    g_directory_reads = g_entry_reads = 0;
    WalkedName walked;
    ASSERT_FALSE(WalkDosName(c.in_current ? "ZIRI.BAT" : dir + "/ZIRI.BAT",
                             &walked, c.writing));
    if (c.writing) {
      WritePlan plan;
      EXPECT_FALSE(PlanWrite(walked, &plan));
    } else {
      EXPECT_FALSE(CheckMayRead(walked));
    }
    EXPECT_EQ(g_directory_reads, c.directory_reads);
    EXPECT_EQ(g_entry_reads, c.entry_reads);
  }
}

TEST_F(AclReadsTest, ALinkIsJudgedWithItsDirectorysAclWhereItsGroupMayWrite) {
  WriteFile(dir_ / "target", "x");
  for (unsigned mode : {0755u, 0775u}) {
    SCOPED_TRACE(mode);
    const std::string dir = mode == 0755 ? "closed" : "open";
    ASSERT_EQ(mkdir((dir_ / dir).c_str(), 0700), 0);
    ASSERT_EQ(chmod((dir_ / dir).c_str(), mode), 0);
    // Relative, so that no directory above this test's own is walked.
    ASSERT_EQ(symlink("../target", (dir_ / dir + "/L").c_str()), 0);
    g_directory_reads = g_entry_reads = 0;
    WalkedName walked;
    // Our own link where others may rename entries proves nothing.
    EXPECT_EQ(WalkDosName(dir + "/L", &walked).refusal(),
              mode == 0755 ? Refusal::kNone : Refusal::kMovedHere);
    EXPECT_EQ(g_directory_reads, mode == 0755 ? 0 : 1);
    EXPECT_EQ(g_entry_reads, 0);
  }
}

}  // namespace
}  // namespace ziri
