// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/write_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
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
    bool name_straight;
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
    EXPECT_EQ(plan.name_straight, c.name_straight);
  }
}

}  // namespace
}  // namespace ziri
