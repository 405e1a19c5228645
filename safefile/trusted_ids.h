// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

// Who the trust rule believes: root and the effective user, and the ids
// that stand for nobody.
#ifndef ZIRI_SAFEFILE_TRUSTED_IDS_H_
#define ZIRI_SAFEFILE_TRUSTED_IDS_H_

namespace ziri::trust {

// The owner the kernel shows where it cannot map one, unless set otherwise.
inline constexpr unsigned kDefaultOverflowId = 65534;

// Who asks, and the ids that stand for nobody.
struct HostFacts {
  unsigned effective_uid = 0;
  unsigned overflow_uid = kDefaultOverflowId;
  unsigned overflow_gid = kDefaultOverflowId;
};

// True for root and the effective user (never an overflow id).
inline bool IsTrusted(unsigned uid, const HostFacts& facts) {
  return uid == 0 || (uid == facts.effective_uid && uid != facts.overflow_uid);
}

}  // namespace ziri::trust

#endif  // ZIRI_SAFEFILE_TRUSTED_IDS_H_
