// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

// A small file system as the kernel's permission rules see it, and who in
// it could have put each object where it is. It knows nothing of the
// program: only owners, groups, mode bits, access ACLs and the rules of
// adding, removing and renaming entries.
#ifndef ZIRI_TESTS_PERMISSIONS_WORLD_H_
#define ZIRI_TESTS_PERMISSIONS_WORLD_H_

#include <optional>
#include <string>
#include <vector>

namespace permissions {

inline constexpr unsigned kRootId = 0;
inline constexpr unsigned kUserA = 60001;
inline constexpr unsigned kUserB = 60002;
inline constexpr unsigned kOverflowId = 65534;
inline constexpr unsigned kTeamGroup = 4201;  // The group A and B may share.
inline constexpr unsigned kOrdinaryRunner = 1000;

inline constexpr unsigned kR = 4;
inline constexpr unsigned kW = 2;
inline constexpr unsigned kX = 1;

inline constexpr unsigned kStickyBit = 01000;
inline constexpr unsigned kSetGroupBit = 02000;

// Named entries of an access ACL; the owner, owning-group and other rights
// are the object's own fields.
struct NamedRights {
  unsigned id = 0;
  unsigned rights = 0;
};
struct ExtraRights {
  std::vector<NamedRights> users;
  std::vector<NamedRights> groups;
  unsigned mask = 7;
};

enum class Kind { kDirectory, kFile, kSymlink, kPipe };

struct Thing {
  Kind kind = Kind::kFile;
  unsigned owner = kRootId;
  unsigned group = kRootId;
  unsigned owner_rights = 6;
  unsigned group_rights = 4;  // The owning group's entry, never the mask.
  unsigned other_rights = 4;
  unsigned special = 0;  // kStickyBit, kSetGroupBit.
  unsigned long names = 1;
  std::optional<ExtraRights> extra;  // An access ACL beyond the three.
  std::string target;                // A symbolic link's text.

  // The mode bits as stat shows them: with an ACL, the group bits are the
  // mask's.
  unsigned ShownMode() const;
};

// One person, with one choice of the memberships the program cannot see.
struct Person {
  unsigned uid = kRootId;
  bool outsider = true;  // A or B: neither root nor the runner.
  bool in_runner_group = false;
  bool in_team = false;
  bool in_overflow_group = false;
  bool holds_overflow_id = false;  // Only an outsider may.
};

// Every membership `uid` may have: sixteen for A or B, eight for the
// runner (never holding the overflow id), one for root.
std::vector<Person> EveryMembership(unsigned uid, unsigned runner);

// The runner's own group: root's for root, the overflow group for the
// overflow id.
unsigned RunnerGroup(unsigned runner);

// True when `person` may do all of `wanted` to `thing` by the kernel's
// rule: root may do all; then the owner, a named user, the owning and
// named groups through the mask, other. With `as_owner_may`, an owner may
// do all (they may change the mode first).
bool May(const Person& person, const Thing& thing, unsigned wanted,
         unsigned runner, bool as_owner_may = true);

bool Owns(const Person& person, const Thing& thing);

// Who could have put an object at its name in `directory`: anyone who may
// add entries there (write and search), for a file, FIFO or link (moved in
// from anywhere, or linked); for a directory, in a sticky parent only its
// owner, the parent's owner or one who may write the directory itself (as
// moving it to another parent needs).
bool CouldPlace(const Person& person, const Thing& directory,
                const Thing& thing, unsigned runner);

}  // namespace permissions

#endif  // ZIRI_TESTS_PERMISSIONS_WORLD_H_
