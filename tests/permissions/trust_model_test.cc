// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

// The trust rule checked against the kernel's permission rules: in every
// world of the enumeration, for the runner as root, as an ordinary user and
// as the overflow id, what the run does must be what the people who could
// have steered it could have done themselves, whatever their memberships.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "safefile/trust.h"
#include "tests/permissions/judged_world.h"
#include "tests/permissions/tried_rows.h"
#include "tests/permissions/world.h"

namespace permissions {
namespace {

// What a verdict does, as trust.h gives its meaning. A replacement that
// takes the old file's mode and owner may write in place where it cannot
// be made: it writes through too.
struct Effect {
  bool copies = false;          // The file's bytes go into the batch.
  bool writes_through = false;  // The object itself is written.
  bool makes = false;           // A batch is made in the directory.
  bool takes_identity = false;  // ... with the old file's owner and mode.
};

Effect EffectOf(trust::Verdict verdict, bool writing) {
  using trust::Verdict;
  switch (verdict) {
    case Verdict::kRead:
      return {.copies = !writing};
    case Verdict::kOpenNode:
    case Verdict::kWriteInPlace:
      return {.writes_through = true};
    case Verdict::kReplaceTakingIdentity:
      return {.writes_through = true, .makes = true, .takes_identity = true};
    case Verdict::kReplaceTakingNothing:
      return {.makes = true};
    case Verdict::kAskDirectory:
    case Verdict::kRefuse:
    case Verdict::kMissing:
      return {};
  }
  return {};
}

bool IsRunnersOwn(const Thing& directory, unsigned runner) {
  return directory.owner == kRootId ||
         (directory.owner == runner && runner != kOverflowId);
}

// Whether `person` could have put any directory or link of the way where
// it is, or written a link's text.
bool Steered(const Person& person, const Ending& ending, unsigned runner) {
  for (const Hop& hop : ending.hops) {
    if (hop.holder == nullptr) continue;
    if (hop.link && Owns(person, *hop.thing) && person.outsider) return true;
    if (CouldPlace(person, *hop.holder, *hop.thing, runner)) return true;
  }
  return false;
}

bool MayMake(const Person& person, const Thing& directory, const Thing* old,
             unsigned runner) {
  if (!May(person, directory, kW | kX, runner)) return false;
  if (old == nullptr || (directory.special & kStickyBit) == 0) return true;
  return Owns(person, directory) || Owns(person, *old);
}

// The batch made taking `old`'s identity where its ACL cannot be set.
Thing Fallback(const Thing& old, unsigned mode) {
  Thing made = old;
  made.extra.reset();
  made.owner_rights = mode >> 6 & 7;
  made.group_rights = mode >> 3 & 7;
  made.other_rights = mode & 7;
  return made;
}

// Each person's rights on the new batch against the old one's: never more,
// and the same where the old one has no ACL.
std::optional<std::string> Kept(const World& world, const Ending& ending) {
  const Thing& old = *ending.object;
  const trust::Judgement& judged = ending.judged;
  const Thing made = Fallback(old, judged.identity_mode);
  for (unsigned uid : {world.runner, kUserA, kUserB}) {
    for (const Person& person : EveryMembership(uid, world.runner)) {
      for (unsigned right : {kR, kW, kX}) {
        const bool before = May(person, old, right, world.runner, false);
        const bool after = May(person, made, right, world.runner, false);
        if ((after && !before) || (!old.extra && after != before)) {
          return "uid " + std::to_string(uid) + " may " +
                 (after ? "now " : "no longer ") + std::to_string(right);
        }
      }
    }
  }
  if (judged.takes_acl != old.extra.has_value()) {
    return "takes the ACL only where there is one";
  }
  return std::nullopt;
}

// The first property `ending` breaks, with who breaks it.
std::optional<std::string> Broken(const World& world, const Ending& ending) {
  const Effect effect = EffectOf(ending.judged.verdict, world.writing);
  const Thing* object = ending.object;
  const Thing& directory = *ending.directory;
  const unsigned runner = world.runner;
  for (unsigned uid : {kUserA, kUserB}) {
    if (uid == runner) continue;
    for (const Person& person : EveryMembership(uid, runner)) {
      const std::string who =
          " (uid " + std::to_string(uid) +
          (person.in_team ? ", in the team" : "") +
          (person.in_runner_group ? ", in ours" : "") +
          (person.in_overflow_group ? ", overflow group" : "") +
          (person.holds_overflow_id ? ", overflow id" : "") + ")";
      const bool steered = Steered(person, ending, runner);
      const bool placed =
          object != nullptr && CouldPlace(person, directory, *object, runner);
      if (effect.copies && (steered || placed) &&
          !May(person, *object, kR, runner)) {
        return "Read: copied what one who could have put it there may not "
               "read" +
               who;
      }
      if (effect.writes_through && (steered || placed) &&
          !May(person, *object, kW, runner)) {
        return "Write: written through what one who could have put it there "
               "may not write" +
               who;
      }
      if (effect.makes && steered && !IsRunnersOwn(directory, runner) &&
          !MayMake(person, directory, object, runner)) {
        return "Write: made in a directory one who could have put it on the "
               "path may not make it in" +
               who;
      }
      if (effect.makes && steered &&
          ending.judged.verdict != trust::Verdict::kReplaceTakingNothing &&
          !(object != nullptr && Owns(person, *object))) {
        return "Write: took from the old file where others could have put its "
               "directory on the path" +
               who;
      }
      if (effect.takes_identity && (steered || placed) &&
          !Owns(person, *object)) {
        return "Write: took the identity of a file others could have put "
               "there" +
               who;
      }
    }
  }
  if (effect.takes_identity) {
    if (std::optional<std::string> lost = Kept(world, ending)) {
      return "Kept: " + *lost;
    }
  }
  return std::nullopt;
}

unsigned SizeOf(const World& world) {
  unsigned size = 100 * world.path.size();
  auto weigh = [&size](const Thing& thing) {
    if (thing.extra) {
      size += 10 * (1 + thing.extra->users.size() + thing.extra->groups.size());
    }
    size += 5 * (thing.names - 1) + (thing.special ? 3 : 0);
    size += thing.owner == kRootId ? 0 : 1;
  };
  for (const Thing& thing : world.path) weigh(thing);
  if (world.end) weigh(*world.end);
  return size;
}

// How a run ended, as every world names it: the status and cause, and
// what was written or read where.
std::string OutcomeOf(const World& world, const Ending& ending) {
  const Effect effect = EffectOf(ending.judged.verdict, world.writing);
  std::string outcome =
      std::to_string(static_cast<int>(ending.judged.verdict)) + " " +
      std::string(ziri::RefusalText(ending.judged.refusal));
  if (effect.makes) outcome += " in " + WhereIs(ending.directory, world);
  if (effect.writes_through || effect.copies) {
    outcome += " on " + WhereIs(ending.object, world);
  }
  return outcome;
}

// The smallest world breaking each property, kept across a check.
class Findings {
 public:
  // `path_known` false: as the walk hands the path today, the directory
  // and the owner of another user's link only.
  void Check(const World& world, bool path_known = true) {
    const Ending ending = Ask(world, path_known);
    std::optional<std::string> broken = Broken(world, ending);
    if (!broken) broken = Told(world, ending, path_known);
    if (!broken) return;
    const std::string property = broken->substr(0, broken->find(':'));
    auto [it, added] = smallest_.try_emplace(property);
    const unsigned size = SizeOf(world);
    if (added || size < it->second.size) {
      it->second = {size, RowOf(world, *broken)};
    }
  }
  void Report() const {
    for (const auto& [property, finding] : smallest_) {
      ADD_FAILURE() << property << " broken; the smallest world:\n"
                    << finding.row;
    }
  }

 private:
  struct Finding {
    unsigned size = 0;
    std::string row;
  };
  // Nothing told: behind another user's link, the worlds its owner cannot
  // tell apart (in each of their memberships) end the same way.
  std::optional<std::string> Told(const World& world, const Ending& ending,
                                  bool path_known) {
    if (!world.end || world.end->kind != Kind::kSymlink) return std::nullopt;
    const unsigned owner = world.end->owner;
    if (owner != kUserA && owner != kUserB) return std::nullopt;
    if (owner == world.runner) return std::nullopt;
    const std::string outcome = OutcomeOf(world, ending);
    for (const Person& person : EveryMembership(owner, world.runner)) {
      std::string key = ViewOf(person, world);
      key += std::to_string(owner) + (person.in_team ? "t" : "") +
             (person.in_runner_group ? "r" : "") +
             (person.in_overflow_group ? "o" : "") +
             (person.holds_overflow_id ? "i" : "") +
             std::to_string(world.runner) + (world.writing ? "w" : "r") +
             (path_known ? "p" : "");
      auto [it, added] = seen_.try_emplace(std::hash<std::string>{}(key),
                                           outcome, RowOf(world, ""));
      if (!added && it->second.first != outcome) {
        return "Nothing told: uid " + std::to_string(owner) +
               " cannot tell it from " + it->second.second + ", which ended " +
               it->second.first + ", this " + outcome;
      }
    }
    return std::nullopt;
  }

  std::map<std::string, Finding> smallest_;
  std::unordered_map<std::size_t, std::pair<std::string, std::string>> seen_;
};

constexpr unsigned kRunners[] = {kRootId, kOrdinaryRunner, kOverflowId};

// The directory kinds of the enumeration's full space.
Thing DirectoryOf(unsigned index, unsigned runner) {
  const unsigned owners[] = {kRootId, runner, kUserA, kOverflowId};
  const unsigned groups[] = {RunnerGroup(runner), kTeamGroup, kOverflowId};
  const unsigned rights[] = {0, 5, 7};
  const unsigned owner = owners[index % 4];
  index /= 4;
  const unsigned group = groups[index % 3];
  index /= 3;
  const unsigned group_rights = rights[index % 3];
  index /= 3;
  const unsigned other = rights[index % 3];
  index /= 3;
  const unsigned special =
      (index % 2 ? kStickyBit : 0) | (index / 2 % 2 ? kSetGroupBit : 0);
  index /= 4;
  const unsigned mode = special | 0700 | group_rights << 3 | other;
  switch (index % 3) {
    case 1:
      return Dir(owner, group, mode, "u:60001:rwx,m::rwx");
    case 2: {
      const std::string acl =
          "g:4201:rwx,m::" + std::string(group_rights == 7   ? "rwx"
                                         : group_rights == 5 ? "r-x"
                                                             : "---");
      return Dir(owner, group, mode, acl);
    }
  }
  return Dir(owner, group, mode);
}
constexpr unsigned kDirectoryKinds = 4 * 3 * 3 * 3 * 4 * 3;

// The entries, every kind: missing, files, links, FIFOs, directories.
std::vector<std::optional<Thing>> EveryEntry(unsigned runner) {
  std::vector<std::optional<Thing>> entries;
  entries.push_back(std::nullopt);
  const unsigned owners[] = {kRootId, runner, kUserA, kUserB, kOverflowId};
  const unsigned groups[] = {RunnerGroup(runner), kTeamGroup, kOverflowId};
  const unsigned rights[] = {0, 4, 6};
  const char* const acls[] = {"", "u:60001:---,m::rw-", "u:60002:rw-,m::rw-"};
  for (unsigned owner : owners) {
    for (unsigned group : groups) {
      for (unsigned group_rights : rights) {
        for (unsigned other : rights) {
          for (unsigned owner_rights : {6u, 4u}) {
            for (unsigned long names : {1ul, 2ul}) {
              for (const char* acl : acls) {
                entries.push_back(Plain(
                    owner, group, owner_rights << 6 | group_rights << 3 | other,
                    names, acl));
              }
            }
          }
        }
      }
    }
    for (unsigned long names : {1ul, 2ul}) {
      for (const char* target : {"x", "gone", "/b/f", "/v/back"}) {
        entries.push_back(SymLink(owner, target, names));
      }
    }
    for (unsigned mode : {0600u, 0620u, 0666u}) {
      entries.push_back(Pipe(owner, kTeamGroup, mode));
    }
    entries.push_back(Dir(owner, kTeamGroup, 0755));
  }
  return entries;
}

// The directory kinds every entry is tried in.
std::vector<Thing> FixedDirectories(unsigned runner) {
  return {
      Dir(kRootId, kRootId, 0755),
      Dir(runner, RunnerGroup(runner), 0755),
      Dir(runner, RunnerGroup(runner), 0700),
      Dir(kUserA, kTeamGroup, 0755),
      Dir(kOverflowId, kOverflowId, 0755),
      Dir(kRootId, kTeamGroup, 0775),
      Dir(kRootId, kTeamGroup, 01775),
      Dir(kRootId, kTeamGroup, 02775),
      Dir(kRootId, kTeamGroup, 03775),
      Dir(kRootId, kRootId, 01777),
      Dir(kRootId, kRootId, 0777),
      Dir(kUserA, kUserA, 01777),
      Dir(kRootId, kOverflowId, 0775),
      Dir(kRootId, kRootId, 0755, "u:60001:rwx,m::rwx"),
      Dir(kRootId, kTeamGroup, 01770, "u:60001:rwx,m::rwx"),
      Dir(kRootId, kTeamGroup, 0750, "g:4201:rwx,m::rwx"),
  };
}

TEST(TrustModelTest, EveryEntryInEveryFixedDirectory) {
  Findings findings;
  for (unsigned runner : kRunners) {
    const std::vector<std::optional<Thing>> entries = EveryEntry(runner);
    for (const Thing& directory : FixedDirectories(runner)) {
      for (const std::optional<Thing>& entry : entries) {
        const bool vault = entry && entry->target == "/v/back";
        for (bool writing : {false, true}) {
          for (bool path_known : {true, false}) {
            for (bool vault_empty : {false, true}) {
              if (vault_empty && !vault) continue;
              findings.Check({runner, writing, {directory}, entry, vault_empty},
                             path_known);
            }
          }
        }
      }
    }
  }
  findings.Report();
}

TEST(TrustModelTest, SampledPathsOfOneAndTwoLevels) {
  std::mt19937 random(20270103);  // The same worlds every run.
  auto pick = [&random](std::size_t count) {
    return static_cast<std::size_t>(random() % count);
  };
  std::vector<std::vector<std::optional<Thing>>> entries;
  for (unsigned runner : kRunners) entries.push_back(EveryEntry(runner));
  Findings findings;
  for (int i = 0; i < 60000; ++i) {
    const std::size_t which = pick(3);
    const unsigned runner = kRunners[which];
    World world{.runner = runner, .writing = pick(2) == 1};
    const std::size_t levels = 2 + pick(2);
    for (std::size_t level = 0; level < levels; ++level) {
      world.path.push_back(DirectoryOf(pick(kDirectoryKinds), runner));
    }
    world.end = entries[which][pick(entries[which].size())];
    world.vault_empty = pick(2) == 1;
    findings.Check(world);
  }
  findings.Report();
}

TEST(TrustModelTest, TriedRowsAndWorkingLayoutsMeetTheProperties) {
  for (const auto* rows : {&TriedRows(), &WorkingLayouts()}) {
    for (const TriedRow& row : *rows) {
      const World world = row.world();
      const std::optional<std::string> broken = Broken(world, Ask(world));
      EXPECT_FALSE(broken) << RowOf(world, *broken);
    }
  }
}

// The layouts sysops run get the read or the write, not a refusal.
TEST(TrustModelTest, WorkingLayoutsStillWork) {
  for (const TriedRow& row : WorkingLayouts()) {
    const Ending ending = Ask(row.world());
    EXPECT_NE(ending.judged.verdict, trust::Verdict::kRefuse)
        << row.what << ": " << ziri::RefusalText(ending.judged.refusal);
  }
}

}  // namespace
}  // namespace permissions
