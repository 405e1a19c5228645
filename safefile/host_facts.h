// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The facts of this host that the trust rule takes, read as late as they
// can be: the typical run, where every owner is root or the effective user,
// reads nothing but the effective user.
#ifndef ZIRI_SAFEFILE_HOST_FACTS_H_
#define ZIRI_SAFEFILE_HOST_FACTS_H_

#include "safefile/trust.h"

namespace ziri {

namespace host_facts_internal {
extern trust::HostFacts g_facts;
// Set once the effective user is known and no owner seen so far asked for
// the overflow ids, or once they were read.
extern bool g_settled_for_us;
extern bool g_overflow_read;
const trust::HostFacts& Learn(unsigned owner, unsigned directory_owner,
                              unsigned link_owner);
}  // namespace host_facts_internal

// The facts for judging an object with these owners (0 for none): once
// one is neither root nor the effective user (or the effective user is the
// default overflow id), the kernel's overflow ids are read, once a run;
// where they cannot be, 65534 stands for both.
inline const trust::HostFacts& HostFactsFor(unsigned owner,
                                            unsigned directory_owner,
                                            unsigned link_owner) {
  using namespace host_facts_internal;
  const unsigned us = g_facts.effective_uid;
  if (g_overflow_read || (g_settled_for_us && (owner == 0 || owner == us) &&
                          (directory_owner == 0 || directory_owner == us) &&
                          (link_owner == 0 || link_owner == us))) {
    return g_facts;
  }
  return Learn(owner, directory_owner, link_owner);
}

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_HOST_FACTS_H_
