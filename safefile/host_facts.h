// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The facts of this host that the trust rule takes, read as late as they
// can be: the typical run, where every owner is root or the effective user,
// reads nothing but the effective user.
#ifndef ZIRI_SAFEFILE_HOST_FACTS_H_
#define ZIRI_SAFEFILE_HOST_FACTS_H_

#include "safefile/trust.h"

namespace ziri {

// The facts for judging an object with these owners (0 for none): once
// one is neither root nor the effective user (or the effective user is the
// default overflow id), the kernel's overflow ids are read, once a run;
// where they cannot be, 65534 stands for both.
const trust::HostFacts& HostFactsFor(unsigned owner, unsigned directory_owner,
                                     unsigned link_owner);

namespace host_facts_internal {
// What the run has learnt: the facts, whether the effective user is known,
// and whether the overflow ids were read. Set by HostFactsFor alone (and
// put back by tests that start a run afresh).
extern trust::HostFacts g_facts;
extern bool g_settled_for_us;
extern bool g_overflow_read;
}  // namespace host_facts_internal

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_HOST_FACTS_H_
