// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/trust.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "safefile/failure.h"
#include "tests/permissions/judged_world.h"
#include "tests/permissions/tried_rows.h"

namespace ziri::trust {
namespace {

// The users of the rows: root runs unless a row says otherwise; zatk and
// zvic are two other users, zbbs a group, nobody the overflow id.
constexpr unsigned kRoot = 0;
constexpr unsigned kZatk = 60001;
constexpr unsigned kZvic = 60002;
constexpr unsigned kZbbs = 4201;
constexpr unsigned kNobody = kDefaultOverflowId;

host::FileInfo File(unsigned uid, unsigned mode, unsigned long links = 1,
                    std::optional<unsigned> gid = std::nullopt) {
  return {.is_regular = true,
          .mode = mode,
          .uid = uid,
          .gid = gid.value_or(uid),
          .links = links};
}

host::FileInfo Fifo(unsigned uid, unsigned mode, unsigned long links = 1) {
  return {.mode = mode, .uid = uid, .gid = uid, .links = links};
}

host::FileInfo Link(unsigned uid, unsigned long links = 1) {
  return {
      .is_symlink = true, .mode = 0777, .uid = uid, .gid = uid, .links = links};
}

host::FileInfo Dir(unsigned uid, unsigned mode,
                   std::optional<unsigned> gid = std::nullopt) {
  return {.is_directory = true,
          .mode = mode,
          .uid = uid,
          .gid = gid.value_or(uid),
          .links = 2};
}

HostFacts RunBy(unsigned uid) { return {.effective_uid = uid}; }

constexpr Refusal kNoRefusal = Refusal::kNone;

std::string_view NameOf(Verdict verdict) {
  switch (verdict) {
    case Verdict::kAskDirectory:
      return "ask the directory";
    case Verdict::kRefuse:
      return "refuse";
    case Verdict::kMissing:
      return "missing";
    case Verdict::kRead:
      return "read";
    case Verdict::kOpenNode:
      return "open the node";
    case Verdict::kWriteInPlace:
      return "write in place";
    case Verdict::kReplaceTakingIdentity:
      return "replace, taking mode and owner";
    case Verdict::kReplaceTakingNothing:
      return "replace, taking nothing";
  }
  return "?";
}

struct Row {
  std::string_view what;
  std::optional<host::FileInfo> entry;  // Nothing: the name is missing.
  host::FileInfo directory;
  Verdict verdict;
  Refusal refusal = Refusal::kNone;
  std::optional<unsigned> link_owner = std::nullopt;
  HostFacts facts = RunBy(kRoot);
  unsigned long other_names = 0;
  unsigned forbidden_mode = 0;
};

void Check(const Row& row, const Judgement& judged) {
  SCOPED_TRACE(row.what);
  EXPECT_EQ(NameOf(judged.verdict), NameOf(row.verdict));
  EXPECT_EQ(RefusalText(judged.refusal), RefusalText(row.refusal));
  EXPECT_EQ(judged.other_names, row.other_names);
  EXPECT_EQ(judged.forbidden_mode, row.forbidden_mode);
}

Found FoundIn(const Row& row) {
  return {.entry = row.entry ? &*row.entry : nullptr,
          .directory = &row.directory,
          .link_owner = row.link_owner};
}

// `entry` found, its directory not asked for yet.
Found Without(const host::FileInfo& entry,
              std::optional<unsigned> link_owner = std::nullopt) {
  return {.entry = &entry, .directory = nullptr, .link_owner = link_owner};
}

TEST(JudgeReadTest, TheHandOffFileIsReadOnlyWhereNoOneElseCouldHaveSteeredIt) {
  const Row rows[] = {
      {"root's 0644 hand-off in root's 0755 directory", File(kRoot, 0644),
       Dir(kRoot, 0755), Verdict::kRead},
      {"the sysop's hand-off in the sysop's 0755 directory", File(kZvic, 0600),
       Dir(kZvic, 0755), Verdict::kRead},
      {"root's 0600 notes with a second name in a root:zatk 0775 directory",
       File(kRoot, 0600, 2), Dir(kRoot, 0775, kZatk), Verdict::kRefuse,
       Refusal::kUntrustedLink},
      {"root's 0600 notes with a second name in a sticky 1777 directory",
       File(kRoot, 0600, 2), Dir(kRoot, 01777), Verdict::kRefuse,
       Refusal::kUntrustedLink},
      {"root's 0644 file with a second name in a sticky 1777 directory",
       File(kRoot, 0644, 2), Dir(kRoot, 01777), Verdict::kRefuse,
       Refusal::kUntrustedLink},
      {"a second name in root's own 0755 directory is root's to trust",
       File(kZatk, 0600, 2), Dir(kRoot, 0755), Verdict::kRead},
      {"root's 0600 node.cfg moved onto dobbs.bat in a root:zatk 0775 spool",
       File(kRoot, 0600), Dir(kRoot, 0775, kZatk), Verdict::kRefuse,
       Refusal::kMovedHere},
      {"a mailer's zatk:zbbs 0640 hand-off in a root:zbbs 0775 spool",
       File(kZatk, 0640, 1, kZbbs), Dir(kRoot, 0775, kZbbs), Verdict::kRead},
      {"zatk:zatk 0640 in a root:zbbs 0775 spool", File(kZatk, 0640),
       Dir(kRoot, 0775, kZbbs), Verdict::kRefuse, Refusal::kMovedHere},
      {"zatk:zbbs 0640 in a root:zbbs 0777 spool: anyone may move it",
       File(kZatk, 0640, 1, kZbbs), Dir(kRoot, 0777, kZbbs), Verdict::kRefuse,
       Refusal::kMovedHere},
      {"root's 0600 hand-off in a root:zbbs 2775 spool", File(kRoot, 0600),
       Dir(kRoot, 02775, kZbbs), Verdict::kRefuse, Refusal::kMovedHere},
      {"zatk's 0640 hand-off in zvic's 0755 directory", File(kZatk, 0640),
       Dir(kZvic, 0755), Verdict::kRefuse, Refusal::kNotTheirs},
      {"root's 0600 notes in zvic's sticky 1777 directory", File(kRoot, 0600),
       Dir(kZvic, 01777), Verdict::kRefuse, Refusal::kNotTheirs},
      {"zatk's own 0600 hand-off in zatk's 0755 directory", File(kZatk, 0600),
       Dir(kZatk, 0755), Verdict::kRead},
      {"zatk's 0644 hand-off of one name anywhere: anyone may read it",
       File(kZatk, 0644), Dir(kZvic, 0777), Verdict::kRead},
      {"root's 0600 FIFO moved onto dobbs.bat in a root:zatk 0775 spool",
       Fifo(kRoot, 0600), Dir(kRoot, 0775, kZatk), Verdict::kRefuse,
       Refusal::kMovedHere},
      {"a 0644 FIFO there too: opening a node may act", Fifo(kRoot, 0644),
       Dir(kRoot, 0775, kZatk), Verdict::kRefuse, Refusal::kMovedHere},
      {"the sysop's FIFO in the sysop's 0755 directory", Fifo(kZvic, 0600),
       Dir(kZvic, 0755), Verdict::kRead},
      {"a directory", Dir(kRoot, 0755), Dir(kRoot, 0755), Verdict::kRefuse,
       Refusal::kIsDirectory},
      {"a missing name", std::nullopt, Dir(kRoot, 0755), Verdict::kMissing},
      // The overflow id is nobody.
      {"nobody's 0600 file in nobody's 0755 directory", File(kNobody, 0600),
       Dir(kNobody, 0755), Verdict::kRefuse, Refusal::kNotTheirs},
      {"nobody runs: its 0600 file in its own directory is not its own",
       File(kNobody, 0600), Dir(kNobody, 0755), Verdict::kRefuse,
       Refusal::kNotTheirs, std::nullopt, RunBy(kNobody)},
      {"a group-readable file of the overflow group in its spool",
       File(kZatk, 0640, 1, kNobody), Dir(kRoot, 0775, kNobody),
       Verdict::kRefuse, Refusal::kMovedHere},
      {"an overflow id set elsewhere: 65534 is an ordinary user",
       File(kNobody, 0600),
       Dir(kNobody, 0755),
       Verdict::kRead,
       kNoRefusal,
       std::nullopt,
       {.effective_uid = kRoot, .overflow_uid = 65533}},
      // Behind another user's link only that user's file in that user's
      // directory, and one refusal for everything else.
      {"behind zatk's link, zatk's file in zatk's directory", File(kZatk, 0600),
       Dir(kZatk, 0755), Verdict::kRead, kNoRefusal, kZatk},
      {"behind zatk's link, root's file in root's 0700 directory",
       File(kRoot, 0600), Dir(kRoot, 0700), Verdict::kRefuse,
       Refusal::kOthersLink, kZatk},
      {"behind zatk's link, root's 0644 file in zatk's directory",
       File(kRoot, 0644), Dir(kZatk, 0755), Verdict::kRefuse,
       Refusal::kOthersLink, kZatk},
      {"behind zatk's link, a missing name", std::nullopt, Dir(kRoot, 0700),
       Verdict::kRefuse, Refusal::kOthersLink, kZatk},
      {"behind zatk's link, a missing name in zatk's own directory",
       std::nullopt, Dir(kZatk, 0755), Verdict::kRefuse, Refusal::kOthersLink,
       kZatk},
      {"behind zatk's link, root's directory", Dir(kRoot, 0700),
       Dir(kRoot, 0700), Verdict::kRefuse, Refusal::kOthersLink, kZatk},
      {"behind zatk's link, zatk's file in root's directory", File(kZatk, 0644),
       Dir(kRoot, 0700), Verdict::kRefuse, Refusal::kOthersLink, kZatk},
      {"behind zatk's link, zatk's directory", Dir(kZatk, 0755),
       Dir(kZatk, 0755), Verdict::kRefuse, Refusal::kIsDirectory, kZatk},
      {"behind nobody's link, nobody's file in nobody's directory",
       File(kNobody, 0644), Dir(kNobody, 0755), Verdict::kRefuse,
       Refusal::kOthersLink, kNobody},
  };
  for (const Row& row : rows) Check(row, JudgeRead(FoundIn(row), row.facts));
}

TEST(JudgeReadTest, OnlyAFileAnyoneMayReadNeedsNoDirectory) {
  const host::FileInfo readable = File(kZatk, 0644);
  EXPECT_EQ(NameOf(JudgeRead(Without(readable), RunBy(kRoot)).verdict),
            NameOf(Verdict::kRead));
  for (const host::FileInfo& entry :
       {File(kRoot, 0600), File(kRoot, 0644, 2), Fifo(kRoot, 0644)}) {
    EXPECT_EQ(NameOf(JudgeRead(Without(entry), RunBy(kRoot)).verdict),
              NameOf(Verdict::kAskDirectory));
  }
  EXPECT_EQ(NameOf(JudgeRead(Without(readable, kZatk), RunBy(kRoot)).verdict),
            NameOf(Verdict::kAskDirectory));
}

TEST(JudgeWriteTest, TheBatchTakesWhatItsOldFileMayLendAndNoMore) {
  const Row rows[] = {
      {"root's 0644 batch in root's 0755 directory", File(kRoot, 0644),
       Dir(kRoot, 0755), Verdict::kReplaceTakingIdentity},
      {"the sysop runs: its batch in its 0755 directory", File(1000, 0644),
       Dir(1000, 0755), Verdict::kReplaceTakingIdentity, kNoRefusal,
       std::nullopt, RunBy(1000)},
      {"root's batch with a second name in root's 0755 directory",
       File(kRoot, 0644, 2), Dir(kRoot, 0755), Verdict::kWriteInPlace},
      {"root's 0644 precious linked as the batch in a sticky 1777 directory",
       File(kRoot, 0644, 2), Dir(kRoot, 01777), Verdict::kReplaceTakingNothing,
       kNoRefusal, std::nullopt, RunBy(kRoot), 1, 022},
      {"a batch with three names in a root:zatk 0775 directory",
       File(kRoot, 0644, 3), Dir(kRoot, 0775, kZatk),
       Verdict::kReplaceTakingNothing, kNoRefusal, std::nullopt, RunBy(kRoot),
       2, 022},
      {"root's 0600 FIFO linked as the batch in a sticky 1777 directory",
       Fifo(kRoot, 0600, 2), Dir(kRoot, 01777), Verdict::kRefuse,
       Refusal::kUntrustedLink},
      {"root's 0600 control FIFO renamed onto the batch in a root:zatk 0775 "
       "spool",
       Fifo(kRoot, 0600), Dir(kRoot, 0775, kZatk), Verdict::kRefuse,
       Refusal::kMovedHere},
      {"root's own batch in a root:zatk 0775 spool: anyone there may have "
       "moved it",
       File(kRoot, 0644), Dir(kRoot, 0775, kZatk),
       Verdict::kReplaceTakingNothing, kNoRefusal, std::nullopt, RunBy(kRoot),
       0, 022},
      {"zatk's 0666 batch planted in a root:zbbs 1775 directory",
       File(kZatk, 0666), Dir(kRoot, 01775, kZbbs),
       Verdict::kReplaceTakingNothing, kNoRefusal, std::nullopt, RunBy(kRoot),
       0, 022},
      {"zatk's 0666 batch planted in a 1777 directory", File(kZatk, 0666),
       Dir(kRoot, 01777), Verdict::kReplaceTakingNothing, kNoRefusal,
       std::nullopt, RunBy(kRoot), 0, 022},
      {"root's batch in a root:zbbs 1775 directory: zbbs may have moved "
       "another of root's files in",
       File(kRoot, 0644), Dir(kRoot, 01775, kZbbs),
       Verdict::kReplaceTakingNothing, kNoRefusal, std::nullopt, RunBy(kRoot),
       0, 022},
      {"the sysop's batch in the sysop's 0755 directory", File(kZvic, 0644),
       Dir(kZvic, 0755), Verdict::kReplaceTakingIdentity},
      {"zatk's batch in zvic's 0755 directory", File(kZatk, 0644),
       Dir(kZvic, 0755), Verdict::kReplaceTakingNothing, kNoRefusal,
       std::nullopt, RunBy(kRoot), 0, 022},
      {"root's 0600 batch in zvic's 1777 directory: zvic may move it",
       File(kRoot, 0600), Dir(kZvic, 01777), Verdict::kReplaceTakingNothing,
       kNoRefusal, std::nullopt, RunBy(kRoot), 0, 022},
      {"a new batch in root's 0755 directory", std::nullopt, Dir(kRoot, 0755),
       Verdict::kReplaceTakingNothing},
      {"a new batch in a 1777 directory", std::nullopt, Dir(kRoot, 01777),
       Verdict::kReplaceTakingNothing, kNoRefusal, std::nullopt, RunBy(kRoot),
       0, 022},
      {"a new batch in a setgid root:zbbs 2775 directory", std::nullopt,
       Dir(kRoot, 02775, kZbbs), Verdict::kReplaceTakingNothing, kNoRefusal,
       std::nullopt, RunBy(kRoot), 0, 022},
      {"a new batch in the sysop's 0755 directory", std::nullopt,
       Dir(kZvic, 0755), Verdict::kReplaceTakingNothing, kNoRefusal,
       std::nullopt, RunBy(kRoot), 0, 022},
      {"a directory", Dir(kRoot, 0755), Dir(kRoot, 0755), Verdict::kRefuse,
       Refusal::kIsDirectory},
      {"a read-only batch", File(kRoot, 0444), Dir(kRoot, 0755),
       Verdict::kRefuse, Refusal::kReadOnly},
      {"the directory owner's read-only batch", File(kZvic, 0444),
       Dir(kZvic, 0755), Verdict::kRefuse, Refusal::kReadOnly},
      {"zatk's read-only batch in a 1777 directory is replaced as any other",
       File(kZatk, 0444), Dir(kRoot, 01777), Verdict::kReplaceTakingNothing,
       kNoRefusal, std::nullopt, RunBy(kRoot), 0, 022},
      // FIFOs and devices.
      {"root's FIFO in root's 0755 directory", Fifo(kRoot, 0600),
       Dir(kRoot, 0755), Verdict::kOpenNode},
      {"the sysop's FIFO in the sysop's 0755 directory", Fifo(kZvic, 0600),
       Dir(kZvic, 0755), Verdict::kOpenNode},
      {"zatk's FIFO in a 1777 directory", Fifo(kZatk, 0666), Dir(kRoot, 01777),
       Verdict::kRefuse, Refusal::kOthersNode},
      {"root's FIFO in zvic's 1777 directory", Fifo(kRoot, 0600),
       Dir(kZvic, 01777), Verdict::kRefuse, Refusal::kNotTheirs},
      {"root's 0600 FIFO in a 1777 directory: anyone may have moved it in",
       Fifo(kRoot, 0600), Dir(kRoot, 01777), Verdict::kRefuse,
       Refusal::kMovedHere},
      {"root's 0666 FIFO in a 1777 directory: anyone may write it anyway",
       Fifo(kRoot, 0666), Dir(kRoot, 01777), Verdict::kOpenNode},
      // The overflow id is nobody.
      {"nobody's batch in nobody's 0755 directory", File(kNobody, 0644),
       Dir(kNobody, 0755), Verdict::kReplaceTakingNothing, kNoRefusal,
       std::nullopt, RunBy(kRoot), 0, 022},
      {"root's batch of the overflow group in root's directory",
       File(kRoot, 0644, 1, kNobody), Dir(kRoot, 0755),
       Verdict::kReplaceTakingNothing},
      {"nobody's FIFO in nobody's 0755 directory", Fifo(kNobody, 0600),
       Dir(kNobody, 0755), Verdict::kRefuse, Refusal::kNotTheirs},
      {"nobody runs: its batch in its own directory lends nothing",
       File(kNobody, 0644), Dir(kNobody, 0755), Verdict::kReplaceTakingNothing,
       kNoRefusal, std::nullopt, RunBy(kNobody), 0, 022},
      // Behind another user's link.
      {"behind zatk's link, zatk's batch in zatk's directory",
       File(kZatk, 0644), Dir(kZatk, 0755), Verdict::kReplaceTakingIdentity,
       kNoRefusal, kZatk},
      {"behind zatk's link, a new batch in zatk's directory", std::nullopt,
       Dir(kZatk, 0755), Verdict::kReplaceTakingNothing, kNoRefusal, kZatk,
       RunBy(kRoot), 0, 022},
      {"behind zatk's link, a new batch in root's directory", std::nullopt,
       Dir(kRoot, 0700), Verdict::kRefuse, Refusal::kOthersLink, kZatk},
      {"behind zatk's link, root's batch in zatk's directory: replaced as "
       "zatk could",
       File(kRoot, 0644), Dir(kZatk, 0755), Verdict::kReplaceTakingNothing,
       kNoRefusal, kZatk, RunBy(kRoot), 0, 022},
      {"behind zatk's link, root's batch with two names in zatk's directory",
       File(kRoot, 0644, 2), Dir(kZatk, 0755), Verdict::kReplaceTakingNothing,
       kNoRefusal, kZatk, RunBy(kRoot), 1, 022},
      {"behind zatk's link, root's read-only file in zatk's directory",
       File(kRoot, 0444), Dir(kZatk, 0755), Verdict::kRefuse,
       Refusal::kOthersLink, kZatk},
      {"behind zatk's link, root's FIFO in zatk's directory", Fifo(kRoot, 0600),
       Dir(kZatk, 0755), Verdict::kRefuse, Refusal::kOthersLink, kZatk},
      {"behind zatk's link, root's directory in zatk's directory",
       Dir(kRoot, 0755), Dir(kZatk, 0755), Verdict::kRefuse,
       Refusal::kOthersLink, kZatk},
      {"behind zatk's link, zatk's FIFO in zatk's directory", Fifo(kZatk, 0600),
       Dir(kZatk, 0755), Verdict::kOpenNode, kNoRefusal, kZatk},
      {"behind zatk's link, zatk's batch in root's directory",
       File(kZatk, 0644), Dir(kRoot, 0755), Verdict::kRefuse,
       Refusal::kOthersLink, kZatk},
      {"behind zatk's link, root's directory", Dir(kRoot, 0700),
       Dir(kRoot, 0700), Verdict::kRefuse, Refusal::kOthersLink, kZatk},
      {"behind zatk's link, root's read-only file", File(kRoot, 0444),
       Dir(kRoot, 0700), Verdict::kRefuse, Refusal::kOthersLink, kZatk},
      {"behind zatk's link, root's FIFO", Fifo(kRoot, 0600), Dir(kRoot, 0700),
       Verdict::kRefuse, Refusal::kOthersLink, kZatk},
      {"behind nobody's link, a new batch in nobody's directory", std::nullopt,
       Dir(kNobody, 0755), Verdict::kRefuse, Refusal::kOthersLink, kNobody},
  };
  for (const Row& row : rows) Check(row, JudgeWrite(FoundIn(row), row.facts));
}

TEST(JudgeWriteTest, InPlaceOnlyWhereTheOldFileIsTrusted) {
  EXPECT_TRUE(AllowsInPlace(Verdict::kWriteInPlace));
  EXPECT_TRUE(AllowsInPlace(Verdict::kReplaceTakingIdentity));
  EXPECT_FALSE(AllowsInPlace(Verdict::kReplaceTakingNothing));
  EXPECT_FALSE(AllowsInPlace(Verdict::kOpenNode));
  EXPECT_FALSE(AllowsInPlace(Verdict::kRefuse));
  const host::FileInfo entry = File(kRoot, 0644);
  EXPECT_EQ(NameOf(JudgeWrite(Without(entry), RunBy(kRoot)).verdict),
            NameOf(Verdict::kAskDirectory));
}

struct LinkRow {
  std::string_view what;
  host::FileInfo link;
  host::FileInfo directory;
  std::optional<unsigned> owner_before;
  Refusal refusal;
  std::optional<unsigned> owner_after;
  HostFacts facts = RunBy(kRoot);
};

TEST(JudgeLinkTest, AnotherUsersLinkIsFollowedOnlyWhereItCannotBePlanted) {
  const LinkRow rows[] = {
      {"root's link in root's directory", Link(kRoot), Dir(kRoot, 0755),
       std::nullopt, kNoRefusal, std::nullopt},
      {"zatk's link in a 1777 directory", Link(kZatk), Dir(kRoot, 01777),
       std::nullopt, Refusal::kOthersLink, std::nullopt},
      {"zatk's link in a root:zbbs 1775 directory", Link(kZatk),
       Dir(kRoot, 01775, kZbbs), std::nullopt, Refusal::kOthersLink,
       std::nullopt},
      {"zatk's link in zatk's sticky 1777 directory: anyone may have moved it "
       "in",
       Link(kZatk), Dir(kZatk, 01777), std::nullopt, Refusal::kMovedHere,
       std::nullopt},
      {"zatk's link in zatk's 0755 directory binds what it leads to",
       Link(kZatk), Dir(kZatk, 0755), std::nullopt, kNoRefusal, kZatk},
      {"zatk's link in a 0777 directory: anyone may have moved it in",
       Link(kZatk), Dir(kRoot, 0777), std::nullopt, Refusal::kMovedHere,
       std::nullopt},
      {"zatk's link in a root:zbbs 0775 directory: zbbs may have moved it in",
       Link(kZatk), Dir(kRoot, 0775, kZbbs), std::nullopt, Refusal::kMovedHere,
       std::nullopt},
      {"zatk's link with a second name in a root:zbbs 0775 directory",
       Link(kZatk, 2), Dir(kRoot, 0775, kZbbs), std::nullopt,
       Refusal::kMovedHere, std::nullopt},
      {"zatk's link with a second name in zatk's 0755 directory",
       Link(kZatk, 2), Dir(kZatk, 0755), std::nullopt, kNoRefusal, kZatk},
      {"root's link with a second name in a 1777 directory", Link(kRoot, 2),
       Dir(kRoot, 01777), std::nullopt, Refusal::kMovedHere, std::nullopt},
      {"root's link with a second name in root's 0755 directory",
       Link(kRoot, 2), Dir(kRoot, 0755), std::nullopt, kNoRefusal,
       std::nullopt},
      {"zatk's link behind zvic's", Link(kZatk), Dir(kZatk, 0755), kZvic,
       Refusal::kOthersLink, std::nullopt},
      {"zatk's link behind zatk's", Link(kZatk), Dir(kZatk, 0755), kZatk,
       kNoRefusal, kZatk},
      {"root's link behind zatk's keeps zatk's binding", Link(kRoot),
       Dir(kRoot, 0755), kZatk, kNoRefusal, kZatk},
      {"root's link moved onto its name in a root:zbbs 0775 directory",
       Link(kRoot), Dir(kRoot, 0775, kZbbs), std::nullopt, Refusal::kMovedHere,
       std::nullopt},
      {"root's link in zatk's sticky 1777 directory: anyone may have moved it",
       Link(kRoot), Dir(kZatk, 01777), std::nullopt, Refusal::kOthersLink,
       std::nullopt},
      {"root's link in zatk's 0755 directory is as good as zatk's", Link(kRoot),
       Dir(kZatk, 0755), std::nullopt, kNoRefusal, kZatk},
      {"root's link in zatk's 0755 directory, behind zvic's", Link(kRoot),
       Dir(kZatk, 0755), kZvic, Refusal::kOthersLink, std::nullopt},
      {"zvic runs: zvic's link in a root:zbbs 2775 directory", Link(kZvic),
       Dir(kRoot, 02775, kZbbs), std::nullopt, Refusal::kMovedHere,
       std::nullopt, RunBy(kZvic)},
      {"a rootless container: the host's links all show as nobody's",
       Link(kNobody), Dir(kNobody, 01777), std::nullopt, Refusal::kOthersLink,
       std::nullopt},
      {"nobody's link behind nobody's", Link(kNobody), Dir(kNobody, 0755),
       kNobody, Refusal::kOthersLink, std::nullopt},
      {"zatk runs: root's link in root's 1777 directory, anyone may have "
       "moved it",
       Link(kRoot), Dir(kRoot, 01777), std::nullopt, Refusal::kMovedHere,
       std::nullopt, RunBy(kZatk)},
      {"zatk runs: zatk's link in a 1777 directory", Link(kZatk),
       Dir(kRoot, 01777), std::nullopt, Refusal::kMovedHere, std::nullopt,
       RunBy(kZatk)},
      {"zatk runs: zatk's link in zatk's 0755 directory", Link(kZatk),
       Dir(kZatk, 0755), std::nullopt, kNoRefusal, std::nullopt, RunBy(kZatk)},
  };
  for (const LinkRow& row : rows) {
    SCOPED_TRACE(row.what);
    const LinkVerdict verdict =
        JudgeLink(row.link, row.directory, row.owner_before, row.facts);
    EXPECT_EQ(RefusalText(verdict.refusal), RefusalText(row.refusal));
    if (row.refusal == Refusal::kNone) {
      EXPECT_EQ(verdict.link_owner, row.owner_after);
    }
  }
}

std::string_view NameOf(Blamed who) {
  switch (who) {
    case Blamed::kNobody:
      return "nobody";
    case Blamed::kWriters:
      return "its writers";
    case Blamed::kNonReaders:
      return "its writers, some of whom may not read the file";
    case Blamed::kOwner:
      return "its owner";
    case Blamed::kLinkOwner:
      return "the owner of the link there";
    case Blamed::kFileMode:
      return "the file's mode";
  }
  return "?";
}

// Whose doing a refusal is: a rule asked about an entry in a directory,
// the directories on the path above it (none: nothing known above it;
// reached as entries of the one before, the first where the walk began).
struct BlameRow {
  std::string_view what;
  enum class Asked { kRead, kWrite, kLink } asked;
  std::optional<host::FileInfo> entry = std::nullopt;  // Nothing: missing.
  host::FileInfo directory;
  std::vector<host::FileInfo> above = {};  // From the top down.
  std::optional<unsigned> link_owner = std::nullopt;
  Refusal refusal;
  Blamed who;
  unsigned directories_up = 0;
};

TEST(BlameTest, ARefusalBlamesTheNearestDirectoryWhosePeopleMakeIt) {
  using Asked = BlameRow::Asked;
  const BlameRow rows[] = {
      {.what = "root's 0600 node.cfg in a root:zatk 0775 spool",
       .asked = Asked::kRead,
       .entry = File(kRoot, 0600),
       .directory = Dir(kRoot, 0775, kZatk),
       .refusal = Refusal::kMovedHere,
       .who = Blamed::kNonReaders},
      {.what = "root's 0600 FIFO there: reading it would not help",
       .asked = Asked::kRead,
       .entry = Fifo(kRoot, 0600),
       .directory = Dir(kRoot, 0775, kZatk),
       .refusal = Refusal::kMovedHere,
       .who = Blamed::kWriters},
      {.what = "a second name in a 1777 directory",
       .asked = Asked::kRead,
       .entry = File(kRoot, 0644, 2),
       .directory = Dir(kRoot, 01777),
       .refusal = Refusal::kUntrustedLink,
       .who = Blamed::kWriters},
      {.what = "zatk's 0640 hand-off in zvic's 0755 directory",
       .asked = Asked::kRead,
       .entry = File(kZatk, 0640),
       .directory = Dir(kZvic, 0755),
       .refusal = Refusal::kNotTheirs,
       .who = Blamed::kOwner},
      {.what = "behind zatk's link, root's file in root's directory",
       .asked = Asked::kRead,
       .entry = File(kRoot, 0600),
       .directory = Dir(kRoot, 0700),
       .link_owner = kZatk,
       .refusal = Refusal::kOthersLink,
       .who = Blamed::kLinkOwner},
      {.what = "root's 0600 file in root's node1 of a root:zbbs 0775 board "
               "directory: the board directory, one up",
       .asked = Asked::kRead,
       .entry = File(kRoot, 0600),
       .directory = Dir(kRoot, 0755),
       .above = {Dir(kRoot, 0775, kZbbs)},
       .refusal = Refusal::kMovedHere,
       .who = Blamed::kNonReaders,
       .directories_up = 1},
      {.what = "two up, in a node's directory below the board's",
       .asked = Asked::kRead,
       .entry = File(kRoot, 0600),
       .directory = Dir(kRoot, 0755),
       .above = {Dir(kRoot, 0775, kZbbs), Dir(kRoot, 0755)},
       .refusal = Refusal::kMovedHere,
       .who = Blamed::kNonReaders,
       .directories_up = 2},
      {.what = "a root:zbbs 0640 file below a 0777 directory and a root:zbbs "
               "0775 one: zbbs may read it, anyone may not",
       .asked = Asked::kRead,
       .entry = File(kRoot, 0640, 1, kZbbs),
       .directory = Dir(kRoot, 0755),
       .above = {Dir(kRoot, 0777), Dir(kRoot, 0775, kZbbs)},
       .refusal = Refusal::kMovedHere,
       .who = Blamed::kNonReaders,
       .directories_up = 2},
      {.what = "a read-only batch",
       .asked = Asked::kWrite,
       .entry = File(kRoot, 0444),
       .directory = Dir(kRoot, 0755),
       .refusal = Refusal::kReadOnly,
       .who = Blamed::kFileMode},
      {.what = "a directory as the batch: no one's doing",
       .asked = Asked::kWrite,
       .entry = Dir(kRoot, 0755),
       .directory = Dir(kRoot, 0755),
       .refusal = Refusal::kIsDirectory,
       .who = Blamed::kNobody},
      {.what = "zatk's FIFO in a 1777 directory",
       .asked = Asked::kWrite,
       .entry = Fifo(kZatk, 0666),
       .directory = Dir(kRoot, 01777),
       .refusal = Refusal::kOthersNode,
       .who = Blamed::kWriters},
      {.what = "root's FIFO in zvic's 0755 directory",
       .asked = Asked::kWrite,
       .entry = Fifo(kRoot, 0600),
       .directory = Dir(kZvic, 0755),
       .refusal = Refusal::kNotTheirs,
       .who = Blamed::kOwner},
      {.what = "root's 0600 FIFO in root's node1 of a root:zbbs 0775 board "
               "directory",
       .asked = Asked::kWrite,
       .entry = Fifo(kRoot, 0600),
       .directory = Dir(kRoot, 0755),
       .above = {Dir(kRoot, 0775, kZbbs)},
       .refusal = Refusal::kMovedHere,
       .who = Blamed::kWriters,
       .directories_up = 1},
      {.what = "a new batch in zatk's 0755 directory in a 0777 one",
       .asked = Asked::kWrite,
       .directory = Dir(kZatk, 0755),
       .above = {Dir(kRoot, 0777)},
       .refusal = Refusal::kMovedHere,
       .who = Blamed::kWriters,
       .directories_up = 1},
      {.what = "zatk's link in a 1777 directory",
       .asked = Asked::kLink,
       .entry = Link(kZatk),
       .directory = Dir(kRoot, 01777),
       .refusal = Refusal::kOthersLink,
       .who = Blamed::kWriters},
      {.what = "root's link in a root:zbbs 0775 directory",
       .asked = Asked::kLink,
       .entry = Link(kRoot),
       .directory = Dir(kRoot, 0775, kZbbs),
       .refusal = Refusal::kMovedHere,
       .who = Blamed::kWriters},
      {.what = "zatk's link behind zvic's",
       .asked = Asked::kLink,
       .entry = Link(kZatk),
       .directory = Dir(kZatk, 0755),
       .link_owner = kZvic,
       .refusal = Refusal::kOthersLink,
       .who = Blamed::kLinkOwner},
      {.what = "zatk's link in his 0755 directory, which a 0777 one holds",
       .asked = Asked::kLink,
       .entry = Link(kZatk),
       .directory = Dir(kZatk, 0755),
       .above = {Dir(kRoot, 0777)},
       .refusal = Refusal::kMovedHere,
       .who = Blamed::kWriters,
       .directories_up = 1},
      {.what = "zvic's link in zatk's 0755 directory: zatk's doing",
       .asked = Asked::kLink,
       .entry = Link(kZvic),
       .directory = Dir(kZatk, 0755),
       .refusal = Refusal::kOthersLink,
       .who = Blamed::kOwner},
  };
  for (const BlameRow& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<PathStep> path;
    for (const host::FileInfo& directory : row.above) {
      path.push_back(
          {.status = &directory,
           .reached = path.empty() ? Reached::kStart : Reached::kEntry});
    }
    if (!path.empty()) {
      path.push_back({.status = &row.directory, .reached = Reached::kEntry});
    }
    const Found found{.entry = row.entry ? &*row.entry : nullptr,
                      .directory = &row.directory,
                      .link_owner = row.link_owner,
                      .path = path};
    Refusal refusal = Refusal::kNone;
    Blame blame;
    switch (row.asked) {
      case BlameRow::Asked::kRead: {
        const Judgement judged = JudgeRead(found, RunBy(kRoot));
        refusal = judged.refusal;
        blame = judged.blame;
        break;
      }
      case BlameRow::Asked::kWrite: {
        const Judgement judged = JudgeWrite(found, RunBy(kRoot));
        refusal = judged.refusal;
        blame = judged.blame;
        break;
      }
      case BlameRow::Asked::kLink: {
        const LinkVerdict verdict = JudgeLink(found, RunBy(kRoot));
        refusal = verdict.refusal;
        blame = verdict.blame;
        break;
      }
    }
    EXPECT_EQ(RefusalText(refusal), RefusalText(row.refusal));
    EXPECT_EQ(NameOf(blame.who()), NameOf(row.who));
    EXPECT_EQ(blame.above(), row.directories_up);
  }
}

TEST(TrustsSpellingTest, OursOrTheDirectoryOwnersWinsInASharedDirectory) {
  struct {
    std::string_view what;
    host::FileInfo entry;
    host::FileInfo directory;
    bool trusted;
  } const rows[] = {
      {"zatk's in a 1777 directory", File(kZatk, 0644), Dir(kRoot, 01777),
       false},
      {"zatk's in a root:zbbs 1775 directory", File(kZatk, 0644),
       Dir(kRoot, 01775, kZbbs), false},
      {"zatk's in a root:zbbs 0775 directory", File(kZatk, 0644),
       Dir(kRoot, 0775, kZbbs), true},
      {"zatk's in root's sticky 1755 directory", File(kZatk, 0644),
       Dir(kRoot, 01755), true},
      {"root's in a 1777 directory", File(kRoot, 0644), Dir(kRoot, 01777),
       true},
      {"zvic's in zvic's 1777 directory", File(kZvic, 0644), Dir(kZvic, 01777),
       true},
      {"nobody's in nobody's 1777 directory", File(kNobody, 0644),
       Dir(kNobody, 01777), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(TrustsSpelling(row.entry, row.directory, RunBy(kRoot)),
              row.trusted);
  }
}

TEST(MayListTest, BehindAnotherUsersLinkOnlyThatUsersDirectory) {
  EXPECT_TRUE(MayList(Dir(kRoot, 0700), std::nullopt, RunBy(kRoot)));
  EXPECT_TRUE(MayList(Dir(kZatk, 0755), kZatk, RunBy(kRoot)));
  EXPECT_FALSE(MayList(Dir(kRoot, 0700), kZatk, RunBy(kRoot)));
  EXPECT_FALSE(MayList(Dir(kNobody, 0755), kNobody, RunBy(kRoot)));
}

// Worlds with access ACLs and paths, as the permission model prints them.
TEST(TriedWorldsTest, EachTriedRowAndWorkingLayoutGetsItsVerdict) {
  for (const auto* rows :
       {&permissions::TriedRows(), &permissions::WorkingLayouts()}) {
    for (const permissions::TriedRow& row : *rows) {
      SCOPED_TRACE(row.what);
      const Judgement judged = permissions::Ask(row.world()).judged;
      EXPECT_EQ(NameOf(judged.verdict), NameOf(row.verdict));
      EXPECT_EQ(RefusalText(judged.refusal), RefusalText(row.refusal));
      if (row.verdict == Verdict::kReplaceTakingIdentity) {
        EXPECT_EQ(judged.identity_mode, row.identity_mode);
        EXPECT_EQ(judged.takes_acl, row.end && row.end->extra.has_value());
      }
    }
  }
}

}  // namespace
}  // namespace ziri::trust
