// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

#include "host/access_acl.h"

namespace host {
namespace {

// The format's version, and the id the kernel writes for entries that name
// nobody.
constexpr std::uint32_t kAclVersion = 2;
constexpr std::uint32_t kNoId = 0xffffffff;
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kEntryBytes = 8;

// Starts from the last byte because it is the most significant: 62 ea 00 00 (hex) gives 0xea62,
// which is 60002. `bytes` must be at most 4 to fit the result.
std::uint32_t Little(const unsigned char* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

void PutLittle(std::uint32_t value, int bytes, unsigned char* at) {
  for (int i = 0; i < bytes; ++i)
    at[i] = static_cast<unsigned char>(value >> 8 * i);
}

bool IsNamed(AclTag tag) {
  return tag == AclTag::kUser || tag == AclTag::kGroup;
}

// The tag has to come from a two-byte field: the cast to the 16-bit enum would drop higher bits
// and could make an unknown number look known.
bool IsKnownTag(std::uint32_t tag) {
  switch (static_cast<AclTag>(tag)) {
    case AclTag::kUserObj:
    case AclTag::kUser:
    case AclTag::kGroupObj:
    case AclTag::kGroup:
    case AclTag::kMask:
    case AclTag::kOther:
      return true;
  }
  return false;
}

// Starts from a fresh value, so the count is 0 and no half-decoded entries reach the caller.
AccessAcl Unreadable() {
  AccessAcl acl;
  acl.state = AccessAcl::State::kUnreadable;
  return acl;
}

}  // namespace

AccessAcl DecodeAccessAcl(const unsigned char* bytes, std::size_t size) {
  // The order matters: the first test keeps the subtraction from wrapping and guarantees the four
  // bytes that the version check reads. The upper limit keeps the loop below inside `entries`.
  if (size < kHeaderBytes || (size - kHeaderBytes) % kEntryBytes != 0 ||
      size > kMaxAclBytes || Little(bytes, 4) != kAclVersion) {
    return Unreadable();
  }
  AccessAcl acl;
  acl.state = AccessAcl::State::kEntries;
  acl.count = static_cast<std::uint8_t>((size - kHeaderBytes) / kEntryBytes);
  // The kernel keeps the entries in the order of their tags, a named
  // user's or group's by id, each object entry once.
  std::uint32_t last_tag = 0;
  // Tag 0 is below the known tags, so the first entry cannot pass for a repeat and this id is not
  // compared with it.
  std::uint32_t last_id = 0;
  int singles = 0;
  bool named = false;
  bool mask = false;
  for (int i = 0; i < acl.count; ++i) {
    const unsigned char* at = bytes + kHeaderBytes + kEntryBytes * i;
    const std::uint32_t tag = Little(at, 2);
    const std::uint32_t permissions = Little(at + 2, 2);
    const std::uint32_t id = Little(at + 4, 4);
    if (!IsKnownTag(tag) || permissions > 7 || tag < last_tag) {
      return Unreadable();
    }
    AclEntry& entry = acl.entries[i];
    entry.tag = static_cast<AclTag>(tag);
    entry.permissions = static_cast<std::uint16_t>(permissions);
    if (IsNamed(entry.tag)) {
      // Ids must rise strictly within one tag: 7 after 7 is a duplicate, 7 after 9 is out of
      // order. They may start low again when the tag changes.
      if (tag == last_tag && id <= last_id) return Unreadable();
      entry.id = id;
      named = true;
    } else if (tag == last_tag) {
      return Unreadable();  // An object entry or the mask twice.
    } else if (entry.tag == AclTag::kMask) {
      mask = true;
    } else {
      ++singles;
    }
    last_tag = tag;
    last_id = id;
  }
  // Repeats were refused above, so three singles mean one owner, one owning-group and one other
  // entry. A version with no entries also ends here, with none. A mask without named entries is
  // accepted.
  if (singles != 3 || (named && !mask)) return Unreadable();
  return acl;
}

std::size_t EncodeAccessAcl(const AccessAcl& acl, unsigned char* bytes) {
  PutLittle(kAclVersion, 4, bytes);
  for (int i = 0; i < acl.count; ++i) {
    const AclEntry& entry = acl.entries[i];
    unsigned char* at = bytes + kHeaderBytes + kEntryBytes * i;
    PutLittle(static_cast<std::uint32_t>(entry.tag), 2, at);
    PutLittle(entry.permissions, 2, at + 2);
    // Decoding drops the id of an entry that names nobody, so it is put back here as the kernel's
    // value.
    PutLittle(IsNamed(entry.tag) ? entry.id : kNoId, 4, at + 4);
  }
  return kHeaderBytes + kEntryBytes * acl.count;
}

unsigned ModeWithoutMask(const AccessAcl& acl) {
  unsigned mode = 0;
  for (int i = 0; i < acl.count; ++i) {
    const AclEntry& entry = acl.entries[i];
    const unsigned bits = entry.permissions & 7u;
    // Owner 6, group 4 and other 4 become 0600 | 0040 | 0004 = 0644; named entries and the mask
    // match none of these tests.
    if (entry.tag == AclTag::kUserObj) mode |= bits << 6;
    if (entry.tag == AclTag::kGroupObj) mode |= bits << 3;
    if (entry.tag == AclTag::kOther) mode |= bits;
  }
  return mode;
}

}  // namespace host
