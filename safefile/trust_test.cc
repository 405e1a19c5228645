// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/trust.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <sstream>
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
// The rows tell owners apart by number alone, so these ids must differ from each other, from 0 and
// from the overflow id. File and Dir also reuse a uid as the gid when none is given, so a user id
// equal to kZbbs would quietly put that user's own files into the shared group.
constexpr unsigned kZatk = 60001;
constexpr unsigned kZvic = 60002;
constexpr unsigned kZbbs = 4201;
// Taken from the library's default rather than written out, so that rows which leave the overflow
// ids of their HostFacts alone treat this id as unmapped. The one row that sets overflow_uid to
// 65533 turns the same id back into an ordinary user.
constexpr unsigned kNobody = kDefaultOverflowId;

// The mode holds permission bits only, since the type is a separate flag. The group follows the
// owner unless a row names one: File(kZatk, 0640) is 60001:60001, while File(kZatk, 0640, 1,
// kZbbs) is 60001:4201. An optional is used instead of a default of 0 because 0 is itself a real
// group.
host::FileInfo File(unsigned uid, unsigned mode, unsigned long links = 1,
                    std::optional<unsigned> gid = std::nullopt) {
  return {.is_regular = true,
          .mode = mode,
          .uid = uid,
          .gid = gid.value_or(uid),
          .links = links};
}

// Sets none of the type flags: being neither regular file, directory nor symlink is what makes an
// entry a node to the rules, so the same value stands for a FIFO or a device. The group is always
// the owner's here, so no row can grant a node to kZbbs by its gid.
host::FileInfo Fifo(unsigned uid, unsigned mode, unsigned long links = 1) {
  return {.mode = mode, .uid = uid, .gid = uid, .links = links};
}

// Linux reports symlinks as 0777 whatever their directory allows, so the mode carries no
// information. Rows about links can differ only in the link's owner, its count of names and the
// directory that holds it.
host::FileInfo Link(unsigned uid, unsigned long links = 1) {
  return {
      .is_symlink = true, .mode = 0777, .uid = uid, .gid = uid, .links = links};
}

// Two links are what a new directory commonly has, its name and its own "." entry. This count is
// not a second name in the sense File uses: a row whose entry is a Dir expects kIsDirectory or
// kOthersLink, not kUntrustedLink.
host::FileInfo Dir(unsigned uid, unsigned mode,
                   std::optional<unsigned> gid = std::nullopt) {
  return {.is_directory = true,
          .mode = mode,
          .uid = uid,
          .gid = gid.value_or(uid),
          .links = 2};
}

// Leaves the remaining facts at their defaults, the overflow ids among them. A row that needs a
// different overflow id has to spell out its HostFacts instead.
HostFacts RunBy(unsigned uid) { return {.effective_uid = uid}; }

// The tests compare these texts rather than the enum values, so that a failure prints words. That
// makes the texts part of the check: two verdicts with the same text would pass for each other.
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
  // Reached for a value without a case above. The switch has no default, so a compiler can warn
  // when an enumerator is added without a text. Two such values would both become "?" and compare
  // equal, so a new verdict needs its own case.
  return "?";
}

// Permission bits, compared as such and printed in octal, as the rows
// spell them.
struct OctalMode {
  unsigned bits = 0;
  // EXPECT_EQ needs this equality, and prints both sides through the stream operator below.
  // Wrapping the bits in a type of their own keeps plain unsigned values, such as uids, printing
  // in decimal.
  bool operator==(const OctalMode&) const = default;
};

std::ostream& operator<<(std::ostream& out, OctalMode mode) {
  // The base and the prefix stay set on a stream until they are changed. Traced writes a uid
  // straight after a mode, and without restoring the flags uid 60001 would come out as 0165141.
  const std::ios_base::fmtflags flags = out.flags();
  out << std::showbase << std::oct << mode.bits;
  out.flags(flags);
  return out;
}

// A row's name with the status of its entry (null: missing) and directory,
// modes in octal: what a failing row is traced by.
std::string Traced(std::string_view what, const host::FileInfo* entry,
                   const host::FileInfo& directory) {
  // For root's 0600 file with two names in a root:zatk 0775 directory the text ends in "[0600 0:0
  // with 2 names in 0775 0:60001]". A missing entry in root's 0755 directory gives "[missing in
  // 0755 0:0]".
  std::ostringstream out;
  out << what << " [";
  if (entry == nullptr) {
    out << "missing";
  } else {
    out << OctalMode{entry->mode} << ' ' << entry->uid << ':' << entry->gid
        << " with " << entry->links << " names";
  }
  out << " in " << OctalMode{directory.mode} << ' ' << directory.uid << ':'
      << directory.gid << ']';
  return out.str();
}

// Designated initializers have to follow the order of declaration, so moving a field here breaks
// rows that name it. A field left out of a row is still checked against its default: a row without
// a refusal expects kNone, and one without forbidden_mode expects 0.
struct Row {
  std::string_view what;
  std::optional<host::FileInfo> entry;  // Nothing: the name is missing.
  host::FileInfo directory;
  Verdict verdict;
  Refusal refusal = Refusal::kNone;
  // The owner of the link that was followed to reach the entry and that now binds what may be
  // found there. Without a value no such link was followed, which is different from a link owned
  // by uid 0.
  std::optional<unsigned> link_owner = std::nullopt;
  HostFacts facts = RunBy(kRoot);
  // Names beyond the one being judged, expected only where a file is replaced without lending
  // anything: three links give 2. Rows that write in place or refuse a file with a second name
  // expect 0 here.
  unsigned long other_names = 0;
  // Permission bits the new file may not have. The rows use 022, the write bits of group and
  // others, or 0 for no limit.
  unsigned forbidden_mode = 0;
};

void Check(const Row& row, const Judgement& judged) {
  // The rows share the expectations below, so a failure's line number does not tell which row it
  // came from. The trace adds the row to each message.
  SCOPED_TRACE(
      Traced(row.what, row.entry ? &*row.entry : nullptr, row.directory));
  // These are EXPECT and not ASSERT, so one failing row reports all of its differences and the
  // rows after it still run.
  EXPECT_EQ(NameOf(judged.verdict), NameOf(row.verdict));
  EXPECT_EQ(RefusalText(judged.refusal), RefusalText(row.refusal));
  EXPECT_EQ(judged.other_names, row.other_names);
  EXPECT_EQ(OctalMode{judged.forbidden_mode}, OctalMode{row.forbidden_mode});
}

// The result points into the row, so the row has to outlive it; the callers pass elements of an
// array that lives for the whole test. The path is left out, so only the immediate directory can
// decide these rows.
Found FoundIn(const Row& row) {
  return {.entry = row.entry ? &*row.entry : nullptr,
          .directory = &row.directory,
          .link_owner = row.link_owner};
}

// `entry` found, its directory not asked for yet.
Found Without(const host::FileInfo& entry,
              std::optional<unsigned> link_owner = std::nullopt) {
  // A null directory says that its status has not been fetched, which is the state kAskDirectory
  // answers. The result keeps the address of its argument and must not outlast it.
  return {.entry = &entry, .directory = nullptr, .link_owner = link_owner};
}

// Root runs in all but one of these rows, and each verdict rests on who else could have put the
// file under this name. An owner's file in that owner's unshared directory is read, and so is
// zatk's in root's 0755 directory. A second name in a shared directory is refused even for a 0644
// file, while the same file in root's 0755 directory is not held against it.
TEST(JudgeReadTest, TheHandOffFileIsReadOnlyWhereNoOneElseCouldHaveSteeredIt) {
  // The spool rows differ by one property at a time. In a root:zbbs 0775 spool the members of zbbs
  // can move names; a zatk:zbbs 0640 file is readable to them already, so moving it gains them
  // nothing and it is read. Make the group zatk and the movers can no longer read it, or make the
  // spool 0777 and people outside zbbs can move it but not read it: both become kMovedHere. Keep
  // such neighbouring rows together when changing one.
  const Row rows[] = {
      {.what = "root's 0644 hand-off in root's 0755 directory",
       .entry = File(kRoot, 0644),
       .directory = Dir(kRoot, 0755),
       .verdict = Verdict::kRead},
      {.what = "the sysop's hand-off in the sysop's 0755 directory",
       .entry = File(kZvic, 0600),
       .directory = Dir(kZvic, 0755),
       .verdict = Verdict::kRead},
      {.what =
           "root's 0600 notes with a second name in a root:zatk 0775 directory",
       .entry = File(kRoot, 0600, 2),
       .directory = Dir(kRoot, 0775, kZatk),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kUntrustedLink},
      {.what =
           "root's 0600 notes with a second name in a sticky 1777 directory",
       .entry = File(kRoot, 0600, 2),
       .directory = Dir(kRoot, 01777),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kUntrustedLink},
      {.what = "root's 0644 file with a second name in a sticky 1777 directory",
       .entry = File(kRoot, 0644, 2),
       .directory = Dir(kRoot, 01777),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kUntrustedLink},
      {.what = "a second name in root's own 0755 directory is root's to trust",
       .entry = File(kZatk, 0600, 2),
       .directory = Dir(kRoot, 0755),
       .verdict = Verdict::kRead},
      {.what = "root's 0600 node.cfg moved onto dobbs.bat in a root:zatk 0775 "
               "spool",
       .entry = File(kRoot, 0600),
       .directory = Dir(kRoot, 0775, kZatk),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kMovedHere},
      {.what = "a mailer's zatk:zbbs 0640 hand-off in a root:zbbs 0775 spool",
       .entry = File(kZatk, 0640, 1, kZbbs),
       .directory = Dir(kRoot, 0775, kZbbs),
       .verdict = Verdict::kRead},
      {.what = "zatk:zatk 0640 in a root:zbbs 0775 spool",
       .entry = File(kZatk, 0640),
       .directory = Dir(kRoot, 0775, kZbbs),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kMovedHere},
      {.what = "zatk:zbbs 0640 in a root:zbbs 0777 spool: anyone may move it",
       .entry = File(kZatk, 0640, 1, kZbbs),
       .directory = Dir(kRoot, 0777, kZbbs),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kMovedHere},
      {.what = "root's 0600 hand-off in a root:zbbs 2775 spool",
       .entry = File(kRoot, 0600),
       .directory = Dir(kRoot, 02775, kZbbs),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kMovedHere},
      {.what = "zatk's 0640 hand-off in zvic's 0755 directory",
       .entry = File(kZatk, 0640),
       .directory = Dir(kZvic, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kNotTheirs},
      {.what = "root's 0600 notes in zvic's sticky 1777 directory",
       .entry = File(kRoot, 0600),
       .directory = Dir(kZvic, 01777),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kNotTheirs},
      {.what = "zatk's own 0600 hand-off in zatk's 0755 directory",
       .entry = File(kZatk, 0600),
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kRead},
      {.what = "zatk's 0644 hand-off of one name anywhere: anyone may read it",
       .entry = File(kZatk, 0644),
       .directory = Dir(kZvic, 0777),
       .verdict = Verdict::kRead},
      {.what =
           "root's 0600 FIFO moved onto dobbs.bat in a root:zatk 0775 spool",
       .entry = Fifo(kRoot, 0600),
       .directory = Dir(kRoot, 0775, kZatk),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kMovedHere},
      {.what = "a 0644 FIFO there too: opening a node may act",
       .entry = Fifo(kRoot, 0644),
       .directory = Dir(kRoot, 0775, kZatk),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kMovedHere},
      {.what = "the sysop's FIFO in the sysop's 0755 directory",
       .entry = Fifo(kZvic, 0600),
       .directory = Dir(kZvic, 0755),
       .verdict = Verdict::kRead},
      {.what = "a directory",
       .entry = Dir(kRoot, 0755),
       .directory = Dir(kRoot, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kIsDirectory},
      {.what = "a missing name",
       .entry = std::nullopt,
       .directory = Dir(kRoot, 0755),
       .verdict = Verdict::kMissing},
      // The overflow id is nobody.
      {.what = "nobody's 0600 file in nobody's 0755 directory",
       .entry = File(kNobody, 0600),
       .directory = Dir(kNobody, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kNotTheirs},
      {.what = "nobody runs: its 0600 file in its own directory is not its own",
       .entry = File(kNobody, 0600),
       .directory = Dir(kNobody, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kNotTheirs,
       .facts = RunBy(kNobody)},
      {.what = "a group-readable file of the overflow group in its spool",
       .entry = File(kZatk, 0640, 1, kNobody),
       .directory = Dir(kRoot, 0775, kNobody),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kMovedHere},
      {.what = "an overflow id set elsewhere: 65534 is an ordinary user",
       .entry = File(kNobody, 0600),
       .directory = Dir(kNobody, 0755),
       .verdict = Verdict::kRead,
       .facts = {.effective_uid = kRoot, .overflow_uid = 65533}},
      // Behind another user's link only that user's file in that user's
      // directory, and one refusal for everything else.
      {.what = "behind zatk's link, zatk's file in zatk's directory",
       .entry = File(kZatk, 0600),
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kRead,
       .link_owner = kZatk},
      {.what = "behind zatk's link, root's file in root's 0700 directory",
       .entry = File(kRoot, 0600),
       .directory = Dir(kRoot, 0700),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, root's 0644 file in zatk's directory",
       .entry = File(kRoot, 0644),
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, a missing name",
       .entry = std::nullopt,
       .directory = Dir(kRoot, 0700),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, a missing name in zatk's own directory",
       .entry = std::nullopt,
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, root's directory",
       .entry = Dir(kRoot, 0700),
       .directory = Dir(kRoot, 0700),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, zatk's file in root's directory",
       .entry = File(kZatk, 0644),
       .directory = Dir(kRoot, 0700),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, zatk's directory",
       .entry = Dir(kZatk, 0755),
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kIsDirectory,
       .link_owner = kZatk},
      {.what = "behind nobody's link, nobody's file in nobody's directory",
       .entry = File(kNobody, 0644),
       .directory = Dir(kNobody, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kNobody},
  };
  // The rows with a link_owner expect kOthersLink for root's file, root's directory and a missing
  // name alike, so the answer does not reveal what another user's link leads to. The exception is
  // zatk's own directory behind zatk's link, which may be called a directory because zatk could
  // see that anyway.
  for (const Row& row : rows) Check(row, JudgeRead(FoundIn(row), row.facts));
}

// A judge may be asked before the directory's status is known, and answers kAskDirectory when it
// matters. A regular file with one name that anyone may read is the case that settles without it:
// whoever moved it there could have read it directly.
TEST(JudgeReadTest, OnlyAFileAnyoneMayReadNeedsNoDirectory) {
  const host::FileInfo readable = File(kZatk, 0644);
  EXPECT_EQ(NameOf(JudgeRead(Without(readable), RunBy(kRoot)).verdict),
            NameOf(Verdict::kRead));
  // Each entry breaks one of the conditions of the shortcut: 0600 is not readable to others, two
  // links mean a second name, and a FIFO is not a regular file, so that opening it may act even at
  // mode 0644.
  for (const host::FileInfo& entry :
       {File(kRoot, 0600), File(kRoot, 0644, 2), Fifo(kRoot, 0644)}) {
    EXPECT_EQ(NameOf(JudgeRead(Without(entry), RunBy(kRoot)).verdict),
              NameOf(Verdict::kAskDirectory));
  }
  // The same file that passed above needs its directory once a link of zatk's led to it, because
  // behind a link the directory must belong to the link's owner too.
  EXPECT_EQ(NameOf(JudgeRead(Without(readable, kZatk), RunBy(kRoot)).verdict),
            NameOf(Verdict::kAskDirectory));
}

// Writing has more outcomes than reading because an old regular file that is not trusted can be
// replaced instead of refused. The new file then takes neither mode nor owner from it. FIFOs and
// devices have no such way out: they are opened as they are or refused.
TEST(JudgeWriteTest, TheBatchTakesWhatItsOldFileMayLendAndNoMore) {
  // Root's 0644 batch in root's 0755 directory lends its mode and owner; give it a second name and
  // it is written in place, since a replacement would part the two names. In a 1777 directory that
  // second name may be someone's plant, so the file is replaced, lends nothing, and other_names is
  // 2 - 1 = 1. A read-only mode refuses the write where the file is trusted, but zatk's 0444 file
  // in a 1777 directory is replaced like any other.
  const Row rows[] = {
      {.what = "root's 0644 batch in root's 0755 directory",
       .entry = File(kRoot, 0644),
       .directory = Dir(kRoot, 0755),
       .verdict = Verdict::kReplaceTakingIdentity},
      {.what = "the sysop runs: its batch in its 0755 directory",
       .entry = File(1000, 0644),
       .directory = Dir(1000, 0755),
       .verdict = Verdict::kReplaceTakingIdentity,
       .facts = RunBy(1000)},
      {.what = "root's batch with a second name in root's 0755 directory",
       .entry = File(kRoot, 0644, 2),
       .directory = Dir(kRoot, 0755),
       .verdict = Verdict::kWriteInPlace},
      {.what = "root's 0644 precious linked as the batch in a sticky 1777 "
               "directory",
       .entry = File(kRoot, 0644, 2),
       .directory = Dir(kRoot, 01777),
       .verdict = Verdict::kReplaceTakingNothing,
       .other_names = 1,
       .forbidden_mode = 022},
      {.what = "a batch with three names in a root:zatk 0775 directory",
       .entry = File(kRoot, 0644, 3),
       .directory = Dir(kRoot, 0775, kZatk),
       .verdict = Verdict::kReplaceTakingNothing,
       .other_names = 2,
       .forbidden_mode = 022},
      {.what =
           "root's 0600 FIFO linked as the batch in a sticky 1777 directory",
       .entry = Fifo(kRoot, 0600, 2),
       .directory = Dir(kRoot, 01777),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kUntrustedLink},
      {.what = "root's 0600 control FIFO renamed onto the batch in a root:zatk "
               "0775 spool",
       .entry = Fifo(kRoot, 0600),
       .directory = Dir(kRoot, 0775, kZatk),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kMovedHere},
      {.what = "root's own batch in a root:zatk 0775 spool: anyone there may "
               "have moved it",
       .entry = File(kRoot, 0644),
       .directory = Dir(kRoot, 0775, kZatk),
       .verdict = Verdict::kReplaceTakingNothing,
       .forbidden_mode = 022},
      {.what = "zatk's 0666 batch planted in a root:zbbs 1775 directory",
       .entry = File(kZatk, 0666),
       .directory = Dir(kRoot, 01775, kZbbs),
       .verdict = Verdict::kReplaceTakingNothing,
       .forbidden_mode = 022},
      {.what = "zatk's 0666 batch planted in a 1777 directory",
       .entry = File(kZatk, 0666),
       .directory = Dir(kRoot, 01777),
       .verdict = Verdict::kReplaceTakingNothing,
       .forbidden_mode = 022},
      {.what = "root's batch in a root:zbbs 1775 directory: zbbs may have "
               "moved another of root's files in",
       .entry = File(kRoot, 0644),
       .directory = Dir(kRoot, 01775, kZbbs),
       .verdict = Verdict::kReplaceTakingNothing,
       .forbidden_mode = 022},
      {.what = "the sysop's batch in the sysop's 0755 directory",
       .entry = File(kZvic, 0644),
       .directory = Dir(kZvic, 0755),
       .verdict = Verdict::kReplaceTakingIdentity},
      {.what = "zatk's batch in zvic's 0755 directory",
       .entry = File(kZatk, 0644),
       .directory = Dir(kZvic, 0755),
       .verdict = Verdict::kReplaceTakingNothing,
       .forbidden_mode = 022},
      {.what = "root's 0600 batch in zvic's 1777 directory: zvic may move it",
       .entry = File(kRoot, 0600),
       .directory = Dir(kZvic, 01777),
       .verdict = Verdict::kReplaceTakingNothing,
       .forbidden_mode = 022},
      {.what = "a new batch in root's 0755 directory",
       .entry = std::nullopt,
       .directory = Dir(kRoot, 0755),
       .verdict = Verdict::kReplaceTakingNothing},
      {.what = "a new batch in a 1777 directory",
       .entry = std::nullopt,
       .directory = Dir(kRoot, 01777),
       .verdict = Verdict::kReplaceTakingNothing,
       .forbidden_mode = 022},
      {.what = "a new batch in a setgid root:zbbs 2775 directory",
       .entry = std::nullopt,
       .directory = Dir(kRoot, 02775, kZbbs),
       .verdict = Verdict::kReplaceTakingNothing,
       .forbidden_mode = 022},
      {.what = "a new batch in the sysop's 0755 directory",
       .entry = std::nullopt,
       .directory = Dir(kZvic, 0755),
       .verdict = Verdict::kReplaceTakingNothing,
       .forbidden_mode = 022},
      {.what = "a directory",
       .entry = Dir(kRoot, 0755),
       .directory = Dir(kRoot, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kIsDirectory},
      {.what = "a read-only batch",
       .entry = File(kRoot, 0444),
       .directory = Dir(kRoot, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kReadOnly},
      {.what = "the directory owner's read-only batch",
       .entry = File(kZvic, 0444),
       .directory = Dir(kZvic, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kReadOnly},
      {.what = "zatk's read-only batch in a 1777 directory is replaced as any "
               "other",
       .entry = File(kZatk, 0444),
       .directory = Dir(kRoot, 01777),
       .verdict = Verdict::kReplaceTakingNothing,
       .forbidden_mode = 022},
      // FIFOs and devices.
      {.what = "root's FIFO in root's 0755 directory",
       .entry = Fifo(kRoot, 0600),
       .directory = Dir(kRoot, 0755),
       .verdict = Verdict::kOpenNode},
      {.what = "the sysop's FIFO in the sysop's 0755 directory",
       .entry = Fifo(kZvic, 0600),
       .directory = Dir(kZvic, 0755),
       .verdict = Verdict::kOpenNode},
      {.what = "zatk's FIFO in a 1777 directory",
       .entry = Fifo(kZatk, 0666),
       .directory = Dir(kRoot, 01777),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersNode},
      {.what = "root's FIFO in zvic's 1777 directory",
       .entry = Fifo(kRoot, 0600),
       .directory = Dir(kZvic, 01777),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kNotTheirs},
      {.what =
           "root's 0600 FIFO in a 1777 directory: anyone may have moved it in",
       .entry = Fifo(kRoot, 0600),
       .directory = Dir(kRoot, 01777),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kMovedHere},
      {.what =
           "root's 0666 FIFO in a 1777 directory: anyone may write it anyway",
       .entry = Fifo(kRoot, 0666),
       .directory = Dir(kRoot, 01777),
       .verdict = Verdict::kOpenNode},
      // The overflow id is nobody.
      {.what = "nobody's batch in nobody's 0755 directory",
       .entry = File(kNobody, 0644),
       .directory = Dir(kNobody, 0755),
       .verdict = Verdict::kReplaceTakingNothing,
       .forbidden_mode = 022},
      {.what = "root's batch of the overflow group in root's directory",
       .entry = File(kRoot, 0644, 1, kNobody),
       .directory = Dir(kRoot, 0755),
       .verdict = Verdict::kReplaceTakingNothing},
      {.what = "nobody's FIFO in nobody's 0755 directory",
       .entry = Fifo(kNobody, 0600),
       .directory = Dir(kNobody, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kNotTheirs},
      {.what = "nobody runs: its batch in its own directory lends nothing",
       .entry = File(kNobody, 0644),
       .directory = Dir(kNobody, 0755),
       .verdict = Verdict::kReplaceTakingNothing,
       .facts = RunBy(kNobody),
       .forbidden_mode = 022},
      // Behind another user's link.
      {.what = "behind zatk's link, zatk's batch in zatk's directory",
       .entry = File(kZatk, 0644),
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kReplaceTakingIdentity,
       .link_owner = kZatk},
      {.what = "behind zatk's link, a new batch in zatk's directory",
       .entry = std::nullopt,
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kReplaceTakingNothing,
       .link_owner = kZatk,
       .forbidden_mode = 022},
      {.what = "behind zatk's link, a new batch in root's directory",
       .entry = std::nullopt,
       .directory = Dir(kRoot, 0700),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, root's batch in zatk's directory: replaced "
               "as zatk could",
       .entry = File(kRoot, 0644),
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kReplaceTakingNothing,
       .link_owner = kZatk,
       .forbidden_mode = 022},
      {.what = "behind zatk's link, root's batch with two names in zatk's "
               "directory",
       .entry = File(kRoot, 0644, 2),
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kReplaceTakingNothing,
       .link_owner = kZatk,
       .other_names = 1,
       .forbidden_mode = 022},
      {.what = "behind zatk's link, root's read-only file in zatk's directory",
       .entry = File(kRoot, 0444),
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, root's FIFO in zatk's directory",
       .entry = Fifo(kRoot, 0600),
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, root's directory in zatk's directory",
       .entry = Dir(kRoot, 0755),
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, zatk's FIFO in zatk's directory",
       .entry = Fifo(kZatk, 0600),
       .directory = Dir(kZatk, 0755),
       .verdict = Verdict::kOpenNode,
       .link_owner = kZatk},
      {.what = "behind zatk's link, zatk's batch in root's directory",
       .entry = File(kZatk, 0644),
       .directory = Dir(kRoot, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, root's directory",
       .entry = Dir(kRoot, 0700),
       .directory = Dir(kRoot, 0700),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, root's read-only file",
       .entry = File(kRoot, 0444),
       .directory = Dir(kRoot, 0700),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind zatk's link, root's FIFO",
       .entry = Fifo(kRoot, 0600),
       .directory = Dir(kRoot, 0700),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kZatk},
      {.what = "behind nobody's link, a new batch in nobody's directory",
       .entry = std::nullopt,
       .directory = Dir(kNobody, 0755),
       .verdict = Verdict::kRefuse,
       .refusal = Refusal::kOthersLink,
       .link_owner = kNobody},
  };
  // The limit of 022 follows the directory as well as the old file: a new batch in root's 0755
  // directory has none, while one in a 1777 directory or in the sysop's own has it. Root's batch
  // with the overflow group in root's directory is the odd row, where nothing is taken and still
  // no bits are forbidden.
  for (const Row& row : rows) Check(row, JudgeWrite(FoundIn(row), row.facts));
}

// Writing into the old file needs at least the trust that lending its identity needs, so
// kReplaceTakingIdentity also allows it, for a caller that cannot replace. kReplaceTakingNothing
// must not: the bytes would go into a file that someone else may have chosen.
TEST(JudgeWriteTest, InPlaceOnlyWhereTheOldFileIsTrusted) {
  EXPECT_TRUE(AllowsInPlace(Verdict::kWriteInPlace));
  EXPECT_TRUE(AllowsInPlace(Verdict::kReplaceTakingIdentity));
  EXPECT_FALSE(AllowsInPlace(Verdict::kReplaceTakingNothing));
  EXPECT_FALSE(AllowsInPlace(Verdict::kOpenNode));
  EXPECT_FALSE(AllowsInPlace(Verdict::kRefuse));
  // Writing has no shortcut like the one for reading. Even root's own 0644 file with a single name
  // needs its directory's status, because being readable to anyone says nothing about who put it
  // there.
  const host::FileInfo entry = File(kRoot, 0644);
  EXPECT_EQ(NameOf(JudgeWrite(Without(entry), RunBy(kRoot)).verdict),
            NameOf(Verdict::kAskDirectory));
}

// By default a row expects that the link is followed and binds nothing, with no earlier link and
// root running. As in Row, the order of the fields fixes the order in which rows name them.
struct LinkRow {
  std::string_view what;
  host::FileInfo link;
  host::FileInfo directory;
  // The binding brought along from links followed earlier on the same walk; owner_after is the
  // binding the next step would start with.
  std::optional<unsigned> owner_before = std::nullopt;
  Refusal refusal = Refusal::kNone;
  // Checked only for rows that expect no refusal. A refused link ends the walk, so its binding has
  // no meaning.
  std::optional<unsigned> owner_after = std::nullopt;
  HostFacts facts = RunBy(kRoot);
};

// Following a link can have three results: refusal, no binding, or a binding to one user that
// later steps must keep. Root's link in root's 0755 directory binds nothing, and zatk's in zatk's
// 0755 directory binds to 60001. A link in zatk's directory binds to zatk even when root owns it,
// because zatk controls the names there.
TEST(JudgeLinkTest, AnotherUsersLinkIsFollowedOnlyWhereItCannotBePlanted) {
  // Bindings are kept and not mixed: root's link behind zatk's leaves 60001 in place, while zatk's
  // link behind zvic's is refused. The runner matters as well. With root running, zatk's link in
  // zatk's directory binds to zatk; with zatk running it is his own and binds nothing. A link of
  // the overflow id is refused even behind another of the same id, since equal numbers there need
  // not mean the same user.
  const LinkRow rows[] = {
      {.what = "root's link in root's directory",
       .link = Link(kRoot),
       .directory = Dir(kRoot, 0755)},
      {.what = "zatk's link in a 1777 directory",
       .link = Link(kZatk),
       .directory = Dir(kRoot, 01777),
       .refusal = Refusal::kOthersLink},
      {.what = "zatk's link in a root:zbbs 1775 directory",
       .link = Link(kZatk),
       .directory = Dir(kRoot, 01775, kZbbs),
       .refusal = Refusal::kOthersLink},
      {.what = "zatk's link in zatk's sticky 1777 directory: anyone may have "
               "moved it in",
       .link = Link(kZatk),
       .directory = Dir(kZatk, 01777),
       .refusal = Refusal::kMovedHere},
      {.what = "zatk's link in zatk's 0755 directory binds what it leads to",
       .link = Link(kZatk),
       .directory = Dir(kZatk, 0755),
       .owner_after = kZatk},
      {.what = "zatk's link in a 0777 directory: anyone may have moved it in",
       .link = Link(kZatk),
       .directory = Dir(kRoot, 0777),
       .refusal = Refusal::kMovedHere},
      {.what = "zatk's link in a root:zbbs 0775 directory: zbbs may have moved "
               "it in",
       .link = Link(kZatk),
       .directory = Dir(kRoot, 0775, kZbbs),
       .refusal = Refusal::kMovedHere},
      {.what = "zatk's link with a second name in a root:zbbs 0775 directory",
       .link = Link(kZatk, 2),
       .directory = Dir(kRoot, 0775, kZbbs),
       .refusal = Refusal::kMovedHere},
      {.what = "zatk's link with a second name in zatk's 0755 directory",
       .link = Link(kZatk, 2),
       .directory = Dir(kZatk, 0755),
       .owner_after = kZatk},
      {.what = "root's link with a second name in a 1777 directory",
       .link = Link(kRoot, 2),
       .directory = Dir(kRoot, 01777),
       .refusal = Refusal::kMovedHere},
      {.what = "root's link with a second name in root's 0755 directory",
       .link = Link(kRoot, 2),
       .directory = Dir(kRoot, 0755)},
      {.what = "zatk's link behind zvic's",
       .link = Link(kZatk),
       .directory = Dir(kZatk, 0755),
       .owner_before = kZvic,
       .refusal = Refusal::kOthersLink},
      {.what = "zatk's link behind zatk's",
       .link = Link(kZatk),
       .directory = Dir(kZatk, 0755),
       .owner_before = kZatk,
       .owner_after = kZatk},
      {.what = "root's link behind zatk's keeps zatk's binding",
       .link = Link(kRoot),
       .directory = Dir(kRoot, 0755),
       .owner_before = kZatk,
       .owner_after = kZatk},
      {.what = "root's link moved onto its name in a root:zbbs 0775 directory",
       .link = Link(kRoot),
       .directory = Dir(kRoot, 0775, kZbbs),
       .refusal = Refusal::kMovedHere},
      {.what = "root's link in zatk's sticky 1777 directory: anyone may have "
               "moved it",
       .link = Link(kRoot),
       .directory = Dir(kZatk, 01777),
       .refusal = Refusal::kOthersLink},
      {.what = "root's link in zatk's 0755 directory is as good as zatk's",
       .link = Link(kRoot),
       .directory = Dir(kZatk, 0755),
       .owner_after = kZatk},
      {.what = "root's link in zatk's 0755 directory, behind zvic's",
       .link = Link(kRoot),
       .directory = Dir(kZatk, 0755),
       .owner_before = kZvic,
       .refusal = Refusal::kOthersLink},
      {.what = "zvic runs: zvic's link in a root:zbbs 2775 directory",
       .link = Link(kZvic),
       .directory = Dir(kRoot, 02775, kZbbs),
       .refusal = Refusal::kMovedHere,
       .facts = RunBy(kZvic)},
      {.what = "a rootless container: the host's links all show as nobody's",
       .link = Link(kNobody),
       .directory = Dir(kNobody, 01777),
       .refusal = Refusal::kOthersLink},
      {.what = "nobody's link behind nobody's",
       .link = Link(kNobody),
       .directory = Dir(kNobody, 0755),
       .owner_before = kNobody,
       .refusal = Refusal::kOthersLink},
      {.what = "zatk runs: root's link in root's 1777 directory, anyone may "
               "have moved it",
       .link = Link(kRoot),
       .directory = Dir(kRoot, 01777),
       .refusal = Refusal::kMovedHere,
       .facts = RunBy(kZatk)},
      {.what = "zatk runs: zatk's link in a 1777 directory",
       .link = Link(kZatk),
       .directory = Dir(kRoot, 01777),
       .refusal = Refusal::kMovedHere,
       .facts = RunBy(kZatk)},
      {.what = "zatk runs: zatk's link in zatk's 0755 directory",
       .link = Link(kZatk),
       .directory = Dir(kZatk, 0755),
       .facts = RunBy(kZatk)},
  };
  for (const LinkRow& row : rows) {
    // The trace shows the link and its directory but not owner_before or the runner, so a row that
    // depends on either has to say so in its name.
    SCOPED_TRACE(Traced(row.what, &row.link, row.directory));
    // This overload is handed the two statuses directly and knows nothing of the directories
    // above. The blame rows use the one that takes a Found with a path.
    const LinkVerdict verdict =
        JudgeLink(row.link, row.directory, row.owner_before, row.facts);
    EXPECT_EQ(RefusalText(verdict.refusal), RefusalText(row.refusal));
    if (row.refusal == Refusal::kNone) {
      EXPECT_EQ(verdict.link_owner, row.owner_after);
    }
  }
}

// The same approach as for the verdicts: the argument's type picks the overload, and distinct
// texts keep the comparison meaningful.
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
  // Selects which of the three judges the row is put to. Link rows need an entry, since it is the
  // link itself that gets judged, and their link_owner is the binding from before it.
  enum class Asked { kRead, kWrite, kLink } asked;
  std::optional<host::FileInfo> entry = std::nullopt;  // Nothing: missing.
  host::FileInfo directory;
  // Listed from the top down, while directories_up counts from the bottom. With two directories
  // here, 0 means the row's own directory, 1 the last one listed and 2 the first.
  std::vector<host::FileInfo> above = {};  // From the top down.
  std::optional<unsigned> link_owner = std::nullopt;
  Refusal refusal;
  Blamed who;
  unsigned directories_up = 0;
};

// An entry can be moved by moving a directory that holds it, so the judge has to look beyond the
// immediate directory and name the level at fault. Root's 0600 file in root's 0755 directory is
// refused when a root:zbbs 0775 directory holds that one, and the blame then falls one level up.
TEST(BlameTest, ARefusalBlamesTheNearestDirectoryWhosePeopleMakeIt) {
  using Asked = BlameRow::Asked;
  // The row with two shared directories shows that the nearest writable one is not necessarily to
  // blame. Its file is root:zbbs 0640; zbbs can write the directory one up but may read the file,
  // so that level is acceptable. The 0777 directory two up admits people who may not read it,
  // which gives kNonReaders with directories_up 2. For a FIFO the answer is kWriters instead, as
  // being able to read it would not settle the matter.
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
      // The first step is marked as the start of the walk and the later ones as entries of the
      // step before; path.empty() is still true while the first is being built. The pointers refer
      // to the row's own elements, hence the loop by reference: a copy would be gone after each
      // round.
      path.push_back(
          {.status = &directory,
           .reached = path.empty() ? Reached::kStart : Reached::kEntry});
    }
    // The entry's directory closes the path, so a path that is given ends in the same status that
    // Found names as the directory. For two directories above, that makes three steps. With none
    // above, the path stays empty, which stands for knowing nothing about them and not for a walk
    // of one step.
    if (!path.empty()) {
      path.push_back({.status = &row.directory, .reached = Reached::kEntry});
    }
    // Made after the path is complete, because steps pushed later might not be seen through it.
    const Found found{.entry = row.entry ? &*row.entry : nullptr,
                      .directory = &row.directory,
                      .link_owner = row.link_owner,
                      .path = path};
    // The judges return different types, Judgement for files and LinkVerdict for links. Only the
    // refusal and the blame are common to both, so these are lifted out and checked once below.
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
        // The link to judge, its directory and the earlier binding all come from the Found here,
        // unlike the overload used in the link test.
        const LinkVerdict verdict = JudgeLink(found, RunBy(kRoot));
        refusal = verdict.refusal;
        blame = verdict.blame;
        break;
      }
    }
    EXPECT_EQ(RefusalText(refusal), RefusalText(row.refusal));
    EXPECT_EQ(NameOf(blame.who()), NameOf(row.who));
    // Checked together with who: the same kind of people may be able to write at several levels,
    // and only the count tells which directory a message should point to. It is 0 where the
    // entry's own directory, the link or the file's mode is the cause.
    EXPECT_EQ(blame.above(), row.directories_up);
  }
}

// Ownership counts here only in a directory that is both sticky and writable by others. There the
// sticky bit keeps users from renaming or removing each other's entries, so an owner says who put
// a name there. In a 0775 directory without it any writer can rename any entry, and in root's 1755
// directory no one else can write, so zatk's file passes in both.
TEST(TrustsSpellingTest, OursOrTheDirectoryOwnersWinsInASharedDirectory) {
  struct {
    std::string_view what;
    host::FileInfo entry;
    host::FileInfo directory;
    // False for the overflow id even where entry and directory carry the same one: the numbers
    // match, but they may stand for different users.
    bool trusted;
  } const rows[] = {
      {.what = "zatk's in a 1777 directory",
       .entry = File(kZatk, 0644),
       .directory = Dir(kRoot, 01777),
       .trusted = false},
      {.what = "zatk's in a root:zbbs 1775 directory",
       .entry = File(kZatk, 0644),
       .directory = Dir(kRoot, 01775, kZbbs),
       .trusted = false},
      {.what = "zatk's in a root:zbbs 0775 directory",
       .entry = File(kZatk, 0644),
       .directory = Dir(kRoot, 0775, kZbbs),
       .trusted = true},
      {.what = "zatk's in root's sticky 1755 directory",
       .entry = File(kZatk, 0644),
       .directory = Dir(kRoot, 01755),
       .trusted = true},
      {.what = "root's in a 1777 directory",
       .entry = File(kRoot, 0644),
       .directory = Dir(kRoot, 01777),
       .trusted = true},
      {.what = "zvic's in zvic's 1777 directory",
       .entry = File(kZvic, 0644),
       .directory = Dir(kZvic, 01777),
       .trusted = true},
      {.what = "nobody's in nobody's 1777 directory",
       .entry = File(kNobody, 0644),
       .directory = Dir(kNobody, 01777),
       .trusted = false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Traced(row.what, &row.entry, row.directory));
    // Root runs in each row, so root's own file is trusted in the 1777 directory without owning
    // the directory being the reason; the zvic row covers the directory owner's case.
    EXPECT_EQ(TrustsSpelling(row.entry, row.directory, RunBy(kRoot)),
              row.trusted);
  }
}

// The choice is made by index, with a callback that fetches the status of one match at a time.
// Both the match taken and the number of fetches are checked, so looking up all matches first
// would fail the test even with the right result.
TEST(ChooseSpellingTest, TheFirstTrustedMatchLookedUpNoFurther) {
  // Does two jobs: it is the number of matches offered and, being one past the last index, the
  // result when none is taken.
  constexpr std::size_t kNone = 3;  // Each row has three matches.
  // A match whose entry vanished between listing the directory and looking it up. It is to be
  // skipped, not to end the search.
  const std::optional<host::FileInfo> gone;
  struct {
    std::string_view what;
    host::FileInfo directory;
    std::optional<host::FileInfo> matches[kNone];  // Nothing: gone.
    // The index of the chosen match, or kNone. Two rows expect kNone for different reasons, and
    // looked_up separates them: 3 when all were tried and none was trusted, 0 when the directory
    // is not sticky and the caller's usual order is to apply.
    std::size_t taken;
    std::size_t looked_up;
  } const rows[] = {
      {.what = "root's after zatk's",
       .directory = Dir(kRoot, 01777),
       .matches = {File(kZatk, 0644), File(kRoot, 0644), File(kZvic, 0644)},
       .taken = 1,
       .looked_up = 2},
      {.what = "root's first",
       .directory = Dir(kRoot, 01777),
       .matches = {File(kRoot, 0644), File(kZatk, 0644), File(kRoot, 0644)},
       .taken = 0,
       .looked_up = 1},
      {.what = "one gone since the listing passed over",
       .directory = Dir(kRoot, 01777),
       .matches = {gone, File(kRoot, 0644), File(kZatk, 0644)},
       .taken = 1,
       .looked_up = 2},
      {.what = "the directory owner's",
       .directory = Dir(kZvic, 01777),
       .matches = {File(kZatk, 0644), File(kNobody, 0644), File(kZvic, 0644)},
       .taken = 2,
       .looked_up = 3},
      {.what = "none trusted",
       .directory = Dir(kRoot, 01777),
       .matches = {File(kZatk, 0644), gone, File(kZvic, 0644)},
       .taken = kNone,
       .looked_up = 3},
      {.what = "not shared: the usual order",
       .directory = Dir(kRoot, 0777),
       .matches = {File(kZatk, 0644), File(kRoot, 0644), File(kZvic, 0644)},
       .taken = kNone,
       .looked_up = 0},
  };
  // A named object, because the callback hands out its address and the facts must stay alive
  // during the search.
  const HostFacts facts = RunBy(kRoot);
  for (const auto& row : rows) {
    // Traced describes one entry, but these rows have three, so the message is put together here
    // with the directory alone.
    SCOPED_TRACE(::testing::Message()
                 << row.what << " [in " << OctalMode{row.directory.mode} << ' '
                 << row.directory.uid << ':' << row.directory.gid << ']');
    std::size_t looked_up = 0;
    const std::size_t taken = ChooseSpelling(
        kNone, row.directory, [&](std::size_t i) -> SpellingLookedUp {
          // looked_up is at once the count so far and the index expected next. This catches an
          // index that is skipped, repeated or asked for out of order, which the final count alone
          // could miss.
          EXPECT_EQ(i, looked_up);  // In order.
          ++looked_up;
          // A result without a status tells the search that the entry is gone. For the matches
          // gone, root's, zatk's the first call returns this, the second finds root's file, and
          // the search stops with taken 1 and looked_up 2.
          if (!row.matches[i]) return {};
          return {&*row.matches[i], &facts};
        });
    EXPECT_EQ(taken, row.taken);
    EXPECT_EQ(looked_up, row.looked_up);
  }
}

// Listing a directory reveals its names, so a link's binding applies to it as it does to reading.
// Without a link root may list its own 0700 directory; behind zatk's link the same directory is
// refused, though root could open it, because zatk could not.
TEST(MayListTest, BehindAnotherUsersLinkOnlyThatUsersDirectory) {
  EXPECT_TRUE(MayList(Dir(kRoot, 0700), std::nullopt, RunBy(kRoot)));
  EXPECT_TRUE(MayList(Dir(kZatk, 0755), kZatk, RunBy(kRoot)));
  EXPECT_FALSE(MayList(Dir(kRoot, 0700), kZatk, RunBy(kRoot)));
  // Link and directory have the same owner by number, and it is still refused: the overflow id can
  // stand for any unmapped user, so equality proves nothing.
  EXPECT_FALSE(MayList(Dir(kNobody, 0755), kNobody, RunBy(kRoot)));
}

// Worlds with access ACLs and paths, as the permission model prints them.
TEST(TriedWorldsTest, EachTriedRowAndWorkingLayoutGetsItsVerdict) {
  // Loops over pointers to the two tables, so that neither is copied and both go through the same
  // checks.
  for (const auto* rows :
       {&permissions::TriedRows(), &permissions::WorkingLayouts()}) {
    for (const permissions::TriedRow& row : *rows) {
      SCOPED_TRACE(permissions::RowOf(row.world(), row.what));
      // The whole question is taken from the row's world, unlike the tables above, which pass
      // single statuses. The judgement is stored by value because the object it is read from lasts
      // only for this statement.
      const Judgement judged = permissions::Ask(row.world()).judged;
      EXPECT_EQ(NameOf(judged.verdict), NameOf(row.verdict));
      EXPECT_EQ(RefusalText(judged.refusal), RefusalText(row.refusal));
      // Identity mode and ACL have a meaning only when the old file lends them, so for other
      // verdicts they are not compared.
      if (row.verdict == Verdict::kReplaceTakingIdentity) {
        EXPECT_EQ(OctalMode{judged.identity_mode},
                  OctalMode{row.identity_mode});
        // The expected value is derived from the row's end state: the ACL is to be taken exactly
        // when that state exists and has extra entries. Testing row.end first keeps a row without
        // an end state from being dereferenced, and such a row expects false.
        EXPECT_EQ(judged.takes_acl, row.end && row.end->extra.has_value());
      }
    }
  }
}

}  // namespace
}  // namespace ziri::trust
