// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

#include "tests/permissions/world.h"

namespace permissions {

// With rights 7, 5, 5 and a mask of 7 this gives 0775, though May still grants the owning group
// only 5.
unsigned Thing::ShownMode() const {
  const unsigned group_bits = extra ? extra->mask : group_rights;
  return special | owner_rights << 6 | group_bits << 3 | other_rights;
}

unsigned RunnerGroup(unsigned runner) { return runner; }

std::vector<Person> EveryMembership(unsigned uid, unsigned runner) {
  std::vector<Person> people;
  if (uid == kRootId) {
    // One entry is enough for root: May grants it everything before looking at memberships,
    // provided outsider is false.
    people.push_back({.uid = kRootId, .outsider = false});
    return people;
  }
  const bool outsider = uid != runner;
  // Each bit is one membership, so 5 means the runner's group and the overflow group. Stopping at
  // 8 keeps the overflow id from the runner.
  const unsigned choices = outsider ? 16 : 8;
  for (unsigned bits = 0; bits < choices; ++bits) {
    people.push_back({.uid = uid,
                      .outsider = outsider,
                      .in_runner_group = (bits & 1) != 0,
                      .in_team = (bits & 2) != 0,
                      .in_overflow_group = (bits & 4) != 0,
                      .holds_overflow_id = (bits & 8) != 0});
  }
  return people;
}

namespace {

bool IsUser(const Person& person, unsigned uid) {
  // A runner whose uid is the overflow id does not match here, so it never counts as owner of what
  // that id owns.
  if (uid == kOverflowId) return person.outsider && person.holds_overflow_id;
  return person.uid == uid;
}

bool InGroup(const Person& person, unsigned gid, unsigned runner) {
  if (gid == kOverflowId && person.outsider) {
    // Whoever holds the overflow group's rights: any outsider may.
    return person.in_overflow_group;
  }
  // Must come before the next test: for an overflow runner, RunnerGroup is this same id.
  if (gid == kOverflowId) return false;
  if (gid == RunnerGroup(runner) && person.in_runner_group) return true;
  return gid == kTeamGroup && person.in_team;
}

bool Grants(unsigned rights, unsigned wanted) {
  return (rights & wanted) == wanted;
}

}  // namespace

bool Owns(const Person& person, const Thing& thing) {
  return IsUser(person, thing.owner);
}

bool May(const Person& person, const Thing& thing, unsigned wanted,
         unsigned runner, bool as_owner_may) {
  if (person.uid == kRootId && !person.outsider) return true;
  if (Owns(person, thing)) {
    // The owner's rights decide alone, unmasked, even where group or other would grant more.
    return as_owner_may || Grants(thing.owner_rights, wanted);
  }
  const unsigned mask = thing.extra ? thing.extra->mask : 7;
  if (thing.extra) {
    // The person's own entry wins wherever it stands in the list; the second loop can then match
    // only the overflow id.
    for (const NamedRights& named : thing.extra->users) {
      if (named.id == person.uid && IsUser(person, named.id)) {
        return Grants(named.rights & mask, wanted);
      }
    }
    for (const NamedRights& named : thing.extra->users) {
      if (IsUser(person, named.id)) return Grants(named.rights & mask, wanted);
    }
  }
  // Kept apart from granted so that a member whose groups all deny never falls through to other.
  // One entry must grant all of wanted: 4 from one and 2 from another do not make 6.
  bool matched = false;
  bool granted = false;
  if (InGroup(person, thing.group, runner)) {
    matched = true;
    granted = Grants(thing.group_rights & mask, wanted);
  }
  if (thing.extra) {
    for (const NamedRights& named : thing.extra->groups) {
      if (InGroup(person, named.id, runner)) {
        matched = true;
        granted = granted || Grants(named.rights & mask, wanted);
      }
    }
  }
  if (matched) return granted;
  return Grants(thing.other_rights, wanted);
}

bool CouldPlace(const Person& person, const Thing& directory,
                const Thing& thing, unsigned runner) {
  if (!person.outsider) return false;
  if (!May(person, directory, kW | kX, runner)) return false;
  if (thing.kind != Kind::kDirectory) return true;
  if ((directory.special & kStickyBit) == 0) return true;
  // In root's 01777 directory, A could place B's 0777 directory but not B's 0755 one. May also
  // passes the owner of thing.
  return Owns(person, directory) || May(person, thing, kW, runner);
}

}  // namespace permissions
