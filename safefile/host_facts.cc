// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/host_facts.h"

#include "host/fs.h"

namespace ziri {
namespace host_facts_internal {

// Read once a run, and only as far as a judgement needs them.
trust::HostFacts g_facts;
bool g_settled_for_us = false;
bool g_overflow_read = false;

}  // namespace host_facts_internal

namespace {

using host_facts_internal::g_facts;
using host_facts_internal::g_overflow_read;
using host_facts_internal::g_settled_for_us;

void ReadOverflowIds() {
  // Read into locals, so that a failed read leaves the ids in g_facts as they were.
  unsigned uid = trust::kDefaultOverflowId;
  unsigned gid = trust::kDefaultOverflowId;
  if (host::ReadOverflowIds(&uid, &gid) == 0) {
    g_facts.overflow_uid = uid;
    g_facts.overflow_gid = gid;
  }
  // Set after a failure too, so the read is tried once a run.
  g_overflow_read = true;
}

}  // namespace

const trust::HostFacts& HostFactsFor(unsigned owner, unsigned directory_owner,
                                     unsigned link_owner) {
  // Must come first: IsForeign below judges owners against the effective user. For user 1000,
  // owners 1000, 0 and 0 read nothing more; an owner 1001 does.
  if (!g_settled_for_us) {
    g_facts.effective_uid = host::EffectiveUserId();
    g_settled_for_us = true;
    if (g_facts.effective_uid == trust::kDefaultOverflowId) ReadOverflowIds();
  }
  if (!g_overflow_read && (trust::IsForeign(owner, g_facts) ||
                           trust::IsForeign(directory_owner, g_facts) ||
                           trust::IsForeign(link_owner, g_facts))) {
    ReadOverflowIds();
  }
  // This is the shared object itself, so a later call may change the overflow ids seen through it.
  return g_facts;
}

}  // namespace ziri
