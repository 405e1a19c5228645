// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

// Who other than root and the effective user may do what to an object, by
// its mode and access ACL, for the trust rule. The rule is never told who
// is in a group: a set here names users, groups (any of whose members,
// whoever they are) and anyone, and an answer that all of a set may do
// something holds for every membership the program cannot see. An overflow
// id (user or group) stands for anyone but the trusted.
#ifndef ZIRI_SAFEFILE_WHO_MAY_H_
#define ZIRI_SAFEFILE_WHO_MAY_H_

#include <array>
#include <cstdint>

#include "host/access_acl.h"
#include "host/fs.h"
#include "safefile/trusted_ids.h"

namespace ziri::trust {

inline constexpr unsigned kMayRead = host::kAclRead;
inline constexpr unsigned kMayWrite = host::kAclWrite;
inline constexpr unsigned kMaySearch = host::kAclExecute;

// An object as the permission check sees it.
struct Guarded {
  const host::FileInfo& info;
  const host::AccessAcl* acl;  // Null: none.
};

// The classes of an object's permission check: the owner, the owning
// group (before the mask), other, the mask, and what every named entry
// grants.
struct Classes {
  unsigned owner_rights = 0;
  unsigned group_rights = 0;
  unsigned other_rights = 0;
  unsigned mask = 7;
  unsigned named_rights = 7;
  bool unknown = false;  // An ACL that could not be read.
  const host::AccessAcl* acl = nullptr;
};
Classes ClassesOf(const Guarded& object);

// A set of people other than root and the effective user.
class Others {
 public:
  bool empty() const { return !anyone_ && users_ == 0 && groups_ == 0; }
  // True when the set holds no one but `uid` (an overflow id is never one).
  bool AtMost(unsigned uid, const HostFacts& facts) const;
  void AddUser(unsigned uid, const HostFacts& facts);
  void AddGroup(unsigned gid, const HostFacts& facts);
  void Add(const Others& more);

  // The people who, in some membership, may do all of `wanted` to `object`
  // (its owner always may: they may change its mode).
  static Others WhoMay(const Guarded& object, unsigned wanted,
                       const HostFacts& facts);
  // True when each of them may do all of `wanted` to `object` in every
  // membership.
  bool AllMay(const Guarded& object, unsigned wanted,
              const HostFacts& facts) const;

 private:
  static constexpr int kMax = 6;
  // Adds `id` to the first `count` of `ids`; false where they are full.
  static bool Keep(std::array<unsigned, kMax>& ids, std::uint8_t& count,
                   unsigned id);
  bool anyone_ = false;
  std::uint8_t users_ = 0;
  std::uint8_t groups_ = 0;
  // Only the first `users_` and `groups_` are set.
  std::array<unsigned, kMax> user_ids_;
  std::array<unsigned, kMax> group_ids_;
};

}  // namespace ziri::trust

#endif  // ZIRI_SAFEFILE_WHO_MAY_H_
