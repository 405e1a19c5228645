// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

#include "host/access_acl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace host {
namespace {

using Bytes = std::vector<unsigned char>;

// Plain numbers instead of AclTag let a test write tags and permissions that are not valid. The
// default id is the one for entries that name nobody.
struct Raw {
  std::uint16_t tag;
  std::uint16_t permissions;
  std::uint32_t id = 0xffffffff;
};

// The attribute's bytes as the kernel lays them out, written here by hand.
Bytes Attribute(std::initializer_list<Raw> entries, std::uint32_t version = 2) {
  Bytes out;
  // Spells out the byte order separately from the encoder, so that a mistake there is not repeated
  // in the expected bytes.
  auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back((value >> (8 * i)) & 0xff);
  };
  put(version, 4);
  for (const Raw& e : entries) {
    put(e.tag, 2);
    put(e.permissions, 2);
    put(e.id, 4);
  }
  return out;
}

// The tag numbers are restated, not taken from AclTag, so a changed enum value makes these tests
// fail.
constexpr std::uint16_t kU = 0x01, kNamedU = 0x02, kG = 0x04, kNamedG = 0x08,
                        kM = 0x10, kO = 0x20;

AccessAcl Decode(const Bytes& bytes) {
  return DecodeAccessAcl(bytes.data(), bytes.size());
}

TEST(AccessAclTest, AWellFormedAttributeIsDecodedEntryByEntry) {
  // setfacl -m u:60002:rw-,g:60003:r-x on a 0664 file.
  const Bytes bytes = Attribute({{kU, 6},
                                 {kNamedU, 6, 60002},
                                 {kG, 4},
                                 {kNamedG, 5, 60003},
                                 {kM, 7},
                                 {kO, 4}});
  const AccessAcl acl = Decode(bytes);
  // The ASSERTs stop the test here, before entries that were not decoded are looked at.
  ASSERT_EQ(acl.state, AccessAcl::State::kEntries);
  ASSERT_EQ(acl.count, 6);
  EXPECT_EQ(acl.entries[1].tag, AclTag::kUser);
  EXPECT_EQ(acl.entries[1].permissions, kAclRead | kAclWrite);
  EXPECT_EQ(acl.entries[1].id, 60002u);
  EXPECT_EQ(acl.entries[3].tag, AclTag::kGroup);
  EXPECT_EQ(acl.entries[3].id, 60003u);
  EXPECT_EQ(acl.entries[4].tag, AclTag::kMask);
  EXPECT_EQ(acl.entries[4].permissions, 7);
  EXPECT_EQ(acl.entries[5].tag, AclTag::kOther);
  EXPECT_EQ(acl.entries[5].permissions, kAclRead);

  // What is decoded encodes to the same bytes, for fsetxattr.
  unsigned char again[kMaxAclBytes];
  // The bytes can match in full because Raw's default id, 0xffffffff, is also what the encoder
  // writes for the owner, group, mask and other entries.
  const std::size_t size = EncodeAccessAcl(acl, again);
  EXPECT_EQ(Bytes(again, again + size), bytes);
}

TEST(AccessAclTest, AsManyEntriesAsFitAreDecoded) {
  Bytes bytes = Attribute({{kU, 6}});
  // 28 named users leave room for the owner, group, mask and other entries: 32 in all. The ids
  // count upwards because the decoder refuses any other order.
  for (std::uint32_t id = 1; id <= kMaxAclEntries - 4; ++id) {
    const Bytes one = Attribute({{kNamedU, 4, id}});
    // Skips the 4-byte version that Attribute() puts in front, so just the entry is appended.
    bytes.insert(bytes.end(), one.begin() + 4, one.end());
  }
  const Bytes tail = Attribute({{kG, 4}, {kM, 4}, {kO, 0}});
  bytes.insert(bytes.end(), tail.begin() + 4, tail.end());
  // 4 + 8 * 32 = 260 bytes, the largest size the decoder takes; this shows that the test really is
  // at the limit.
  ASSERT_EQ(bytes.size(), kMaxAclBytes);
  EXPECT_EQ(Decode(bytes).state, AccessAcl::State::kEntries);
  EXPECT_EQ(Decode(bytes).count, kMaxAclEntries);
}

// Anything the kernel would not have written is judged as unreadable: the
// rule then takes the worst of it.
TEST(AccessAclTest, AMalformedAttributeIsUnreadable) {
  // A valid base for the cases below: named user 7 calls for a mask, and the tags rise.
  const Bytes good =
      Attribute({{kU, 6}, {kNamedU, 6, 7}, {kG, 4}, {kM, 6}, {kO, 4}});
  // 43 bytes instead of 44: without the version 39 remain, which is not a multiple of 8.
  const Bytes cut(good.begin(), good.end() - 1);
  Bytes too_many = good;
  for (int i = 0; i < kMaxAclEntries; ++i) {
    // Copies from `good`, not from the vector being grown, whose iterators an insertion can
    // invalidate. The result has 5 + 32 = 37 entries, 300 bytes, and is refused by its size before
    // its repeated entries are looked at.
    too_many.insert(too_many.end(), good.end() - 8, good.end());
  }
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The cases meet different checks. The first two are too short to hold a version, while a
  // version alone has a valid size and fails for want of its three object entries. In the owner
  // and mask repeats the permissions differ, so it is the tag that counts.
  const Case cases[] = {
      {"no bytes", {}},
      {"only part of the version", {2, 0}},
      {"a version alone", Attribute({})},
      {"version 1", Attribute({{kU, 6}, {kG, 4}, {kO, 4}}, 1)},
      {"cut inside an entry", cut},
      {"more entries than fit", too_many},
      {"an unknown tag", Attribute({{kU, 6}, {0x40, 4}, {kG, 4}, {kO, 4}})},
      {"permissions beyond rwx", Attribute({{kU, 8}, {kG, 4}, {kO, 4}})},
      {"no owner entry", Attribute({{kG, 4}, {kO, 4}})},
      {"no other entry", Attribute({{kU, 6}, {kG, 4}})},
      {"the owner twice", Attribute({{kU, 6}, {kU, 7}, {kG, 4}, {kO, 4}})},
      {"two masks",
       Attribute(
           {{kU, 6}, {kNamedU, 6, 7}, {kG, 4}, {kM, 6}, {kM, 7}, {kO, 4}})},
      {"a named user without a mask",
       Attribute({{kU, 6}, {kNamedU, 6, 7}, {kG, 4}, {kO, 4}})},
      {"entries out of order", Attribute({{kU, 6}, {kO, 4}, {kG, 4}})},
      {"named users out of order", Attribute({{kU, 6},
                                              {kNamedU, 6, 9},
                                              {kNamedU, 6, 7},
                                              {kG, 4},
                                              {kM, 6},
                                              {kO, 4}})},
      {"one named group twice", Attribute({{kU, 6},
                                           {kG, 4},
                                           {kNamedG, 6, 7},
                                           {kNamedG, 4, 7},
                                           {kM, 6},
                                           {kO, 4}})},
  };
  // Without this, the cut and the overlong attribute could be refused for a flaw already in
  // `good`.
  EXPECT_EQ(Decode(good).state, AccessAcl::State::kEntries);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.bytes).state, AccessAcl::State::kUnreadable);
    // The count must be 0 even when the flaw comes late: with two masks, four entries were decoded
    // before the second was met.
    EXPECT_EQ(Decode(c.bytes).count, 0);
  }
}

TEST(AccessAclTest, TheModeWithoutTheMaskComesFromTheObjectEntries) {
  // u::rw- u:zvic:rw- g::r-- m::rw- o::r--, which ls shows as 0664.
  const AccessAcl acl = Decode(
      Attribute({{kU, 6}, {kNamedU, 6, 60002}, {kG, 4}, {kM, 6}, {kO, 4}}));
  // The owning group's own entry gives 4; taking the mask's 6 in its place would give 0664 and let
  // the group write.
  EXPECT_EQ(ModeWithoutMask(acl), 0644u);
  // The owning group has no rights here, although a named group and the mask have 7: the middle
  // digit must stay 0, giving 0701.
  EXPECT_EQ(ModeWithoutMask(Decode(Attribute(
                {{kU, 7}, {kG, 0}, {kNamedG, 7, 5}, {kM, 7}, {kO, 1}}))),
            0701u);
}

}  // namespace
}  // namespace host
