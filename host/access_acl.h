// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

// A file's POSIX access ACL, decoded: the value the trust rule judges and
// the replacing writer keeps. No system call here: the host reads the
// attribute, this is what it hands on.
#ifndef ZIRI_HOST_ACCESS_ACL_H_
#define ZIRI_HOST_ACCESS_ACL_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

// The tags and permission bits as the kernel stores them in
// system.posix_acl_access.
enum class AclTag : std::uint16_t {
  kUserObj = 0x01,   // The owner (the mode's owner bits).
  kUser = 0x02,      // A named user, `id`.
  kGroupObj = 0x04,  // The owning group.
  kGroup = 0x08,     // A named group, `id`.
  kMask = 0x10,      // The most any group class entry grants.
  kOther = 0x20,     // Everyone else (the mode's other bits).
};
inline constexpr std::uint16_t kAclRead = 4;
inline constexpr std::uint16_t kAclWrite = 2;
inline constexpr std::uint16_t kAclExecute = 1;

struct AclEntry {
  AclTag tag = AclTag::kOther;
  std::uint16_t permissions = 0;  // kAclRead | kAclWrite | kAclExecute.
  std::uint32_t id = 0;           // For kUser and kGroup only.
};

// Enough entries for the ACLs sysops set by hand; one with more is not
// decoded, and is judged as one that could not be read.
inline constexpr int kMaxAclEntries = 32;

struct AccessAcl {
  enum class State : std::uint8_t {
    kNone,        // No ACL: the mode bits are the whole story.
    kEntries,     // `entries[0 .. count)` hold it.
    kUnreadable,  // There may be one: judge as if the mask's rights (the
                  // mode's group bits) went to anyone.
  };
  State state = State::kNone;
  std::uint8_t count = 0;
  std::array<AclEntry, kMaxAclEntries> entries{};
};

// The attribute's size with kMaxAclEntries entries: a 4-byte version, then
// 8 bytes an entry (tag, permissions, id), little-endian.
inline constexpr std::size_t kMaxAclBytes = 4 + 8 * kMaxAclEntries;

// The value of system.posix_acl_access decoded: kEntries for a well-formed
// one (version 2; one owner, owning-group and other entry; a mask where
// there are named entries; the entries in the kernel's order), kUnreadable
// for anything else, also one with more than kMaxAclEntries entries.
AccessAcl DecodeAccessAcl(const unsigned char* bytes, std::size_t size);

// `acl` (kEntries) as the attribute's value, in `bytes` (kMaxAclBytes
// long); returns its size.
std::size_t EncodeAccessAcl(const AccessAcl& acl, unsigned char* bytes);

// The permission bits (0777) that the owner, owning-group and other entries
// of `acl` (kEntries) give, never the mask's: what a file that cannot have
// the ACL keeps of it without giving anyone more.
unsigned ModeWithoutMask(const AccessAcl& acl);

}  // namespace host

#endif  // ZIRI_HOST_ACCESS_ACL_H_
