// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/who_may.h"

namespace ziri::trust {
namespace {

// Answers two opposite questions about an object from its mode and access ACL. WhoMay gathers
// everyone untrusted who might be granted some rights and so errs towards too many people, while
// AllMay says whether a whole set surely holds them and so errs towards no. Where an ACL applies,
// both work from ClassesOf, which turns mode and ACL into one set of rights, and from ForNamed,
// which hands out named entries with the mask applied. An unreadable ACL pushes each answer to its
// cautious side.
bool Grants(unsigned rights, unsigned wanted) {
  return (rights & wanted) == wanted;
}

}  // namespace

// Mode 0754 gives owner 7, group 5, other 4. An ACL's own entries then override these, since under
// an ACL the mode's group bits show the mask rather than the owning group's rights. `group_rights`
// stays unmasked, so callers must apply `mask` themselves.
Classes ClassesOf(const Guarded& object) {
  const unsigned mode = object.info.mode;
  Classes classes{.owner_rights = mode >> 6 & 7,
                  .group_rights = mode >> 3 & 7,
                  .other_rights = mode & 7};
  const host::AccessAcl* acl = object.acl;
  if (acl == nullptr || acl->state == host::AccessAcl::State::kNone) {
    return classes;
  }
  if (acl->state == host::AccessAcl::State::kUnreadable) {
    // `group_rights` still holds the mode's group bits here: the ACL's mask, a ceiling on what any
    // named entry can grant. WhoMay relies on that.
    classes.unknown = true;
    return classes;
  }
  classes.acl = acl;
  for (int i = 0; i < acl->count; ++i) {
    const host::AclEntry& entry = acl->entries[i];
    switch (entry.tag) {
      case host::AclTag::kUserObj:
        classes.owner_rights = entry.permissions;
        break;
      case host::AclTag::kGroupObj:
        classes.group_rights = entry.permissions;
        break;
      case host::AclTag::kMask:
        classes.mask = entry.permissions;
        break;
      case host::AclTag::kOther:
        classes.other_rights = entry.permissions;
        break;
      case host::AclTag::kUser:
      case host::AclTag::kGroup:
        // Keeps only the rights common to all named entries, before the mask: 6 and 5 leave 4, and
        // no named entry leaves 7.
        classes.named_rights &= entry.permissions;
        break;
    }
  }
  return classes;
}

namespace {

template <typename Visit>
void ForNamed(const Classes& classes, host::AclTag tag, Visit visit) {
  if (classes.acl == nullptr) return;
  for (int i = 0; i < classes.acl->count; ++i) {
    const host::AclEntry& entry = classes.acl->entries[i];
    if (entry.tag == tag) visit(entry.id, entry.permissions & classes.mask);
  }
}

// Whether every group class entry grants `wanted`: one who may be in any
// group may be in just the one that does not.
bool EveryGroupGrants(const Classes& classes, unsigned wanted) {
  bool all = Grants(classes.group_rights & classes.mask, wanted);
  ForNamed(classes, host::AclTag::kGroup, [&](unsigned, unsigned rights) {
    all = all && Grants(rights, wanted);
  });
  return all;
}

// Whether every named user but the trusted is granted `wanted`.
bool EveryNamedUserGrants(const Classes& classes, unsigned wanted,
                          const HostFacts& facts) {
  bool all = true;
  ForNamed(classes, host::AclTag::kUser, [&](unsigned uid, unsigned rights) {
    all = all && (IsTrusted(uid, facts) || Grants(rights, wanted));
  });
  return all;
}

// Whether anyone not named, in any groups, is granted `wanted`.
bool AnyoneGranted(const Classes& classes, unsigned wanted) {
  return EveryGroupGrants(classes, wanted) &&
         Grants(classes.other_rights, wanted);
}

bool UserMay(unsigned uid, const Guarded& object, const Classes& classes,
             unsigned wanted, const HostFacts& facts) {
  // An owner without the bits can still change the mode and gain them.
  if (uid == object.info.uid) return true;  // Never an overflow id here.
  if (classes.unknown) return false;
  bool named = false;
  bool granted = true;
  ForNamed(classes, host::AclTag::kUser, [&](unsigned id, unsigned rights) {
    // An entry under the overflow id may be this very user's, so it must grant too, but it does
    // not count as naming them.
    if (id == uid || id == facts.overflow_uid) {
      named = named || id == uid;
      granted = granted && Grants(rights, wanted);
    }
  });
  // A user's own entry settles the matter, whatever groups and other allow: an entry of 4 fails a
  // wanted 6 even where other has 6.
  return granted && (named || AnyoneGranted(classes, wanted));
}

bool MembersMay(unsigned gid, const Guarded& object, const Classes& classes,
                unsigned wanted, const HostFacts& facts) {
  // A member may also be a named user, and that entry is consulted before any group's.
  if (classes.unknown || !EveryNamedUserGrants(classes, wanted, facts)) {
    return false;
  }
  bool entry = false;
  bool granted = false;
  if (object.info.gid == gid) {
    entry = true;
    granted = Grants(classes.group_rights & classes.mask, wanted);
  }
  ForNamed(classes, host::AclTag::kGroup, [&](unsigned id, unsigned rights) {
    if (id == gid) {
      entry = true;
      // One matching entry must grant everything wanted; rights are not summed, so 4 from one and
      // 2 from another fail a wanted 6.
      granted = granted || Grants(rights, wanted);
    }
  });
  // Once a group entry matches, other is no longer consulted, even if it would grant more.
  return entry ? granted : AnyoneGranted(classes, wanted);
}

}  // namespace

bool Others::AtMost(unsigned uid, const HostFacts& facts) const {
  // Any group rules this out, as its members are unknown.
  if (anyone_ || groups_ != 0) return false;
  if (users_ == 0) return true;
  if (uid == facts.overflow_uid) return false;
  for (int i = 0; i < users_; ++i) {
    if (user_ids_[i] != uid) return false;
  }
  return true;
}

bool Others::Keep(std::array<unsigned, kMax>& ids, std::uint8_t& count,
                  unsigned id) {
  // Looking for a duplicate first lets a known id succeed even when the array is full.
  for (int i = 0; i < count; ++i) {
    if (ids[i] == id) return true;
  }
  if (count == kMax) return false;
  ids[count++] = id;
  return true;
}

void Others::AddUser(unsigned uid, const HostFacts& facts) {
  if (IsTrusted(uid, facts)) return;
  if (uid == facts.overflow_uid || !Keep(user_ids_, users_, uid)) {
    // With no room for a seventh distinct id, the set widens to anyone rather than lose someone.
    anyone_ = true;
  }
}

void Others::AddGroup(unsigned gid, const HostFacts& facts) {
  if (gid == facts.overflow_gid || !Keep(group_ids_, groups_, gid)) {
    anyone_ = true;
  }
}

void Others::Add(const Others& more) {
  if (more.anyone_) anyone_ = true;
  for (int i = 0; i < more.users_; ++i) {
    if (!Keep(user_ids_, users_, more.user_ids_[i])) anyone_ = true;
  }
  for (int i = 0; i < more.groups_; ++i) {
    if (!Keep(group_ids_, groups_, more.group_ids_[i])) anyone_ = true;
  }
}

Others Others::WhoMay(const Guarded& object, unsigned wanted,
                      const HostFacts& facts) {
  Others who;
  who.AddUser(object.info.uid, facts);
  const host::AccessAcl* acl = object.acl;
  if (acl == nullptr || acl->state == host::AccessAcl::State::kNone) {
    // The mode bits alone: the owning group and other.
    const unsigned mode = object.info.mode;
    // The owner bits left above the shift do not matter, as Grants looks only at the bits in
    // `wanted`. With 0640 and a wanted 4, the group is added and anyone is not.
    if (Grants(mode >> 3, wanted)) who.AddGroup(object.info.gid, facts);
    if (Grants(mode, wanted)) who.anyone_ = true;
    return who;
  }
  const Classes classes = ClassesOf(object);
  if (Grants(classes.group_rights & classes.mask, wanted)) {
    who.AddGroup(object.info.gid, facts);
  }
  if (Grants(classes.other_rights, wanted) ||
      (classes.unknown && Grants(classes.group_rights, wanted))) {
    who.anyone_ = true;
  }
  ForNamed(classes, host::AclTag::kUser, [&](unsigned uid, unsigned rights) {
    if (Grants(rights, wanted)) who.AddUser(uid, facts);
  });
  ForNamed(classes, host::AclTag::kGroup, [&](unsigned gid, unsigned rights) {
    if (Grants(rights, wanted)) who.AddGroup(gid, facts);
  });
  return who;
}

bool Others::AllMay(const Guarded& object, unsigned wanted,
                    const HostFacts& facts) const {
  if (empty()) return true;
  const Classes classes = ClassesOf(object);
  // Other alone is not enough for anyone: a named user or group entry with fewer rights shuts out
  // the people it matches.
  if (anyone_ &&
      (classes.unknown || !EveryNamedUserGrants(classes, wanted, facts) ||
       !AnyoneGranted(classes, wanted))) {
    return false;
  }
  for (int i = 0; i < users_; ++i) {
    if (!UserMay(user_ids_[i], object, classes, wanted, facts)) return false;
  }
  for (int i = 0; i < groups_; ++i) {
    if (!MembersMay(group_ids_[i], object, classes, wanted, facts)) {
      return false;
    }
  }
  return true;
}

}  // namespace ziri::trust
