/*
 * Keeps one record of host facts for the whole process: the effective user is read on the first
 * call, the overflow ids only when an owner makes them matter.
 */
#include "frame/host_facts.h"

#include "host/fs.h"

namespace ziri {
namespace {

struct Known {
  trust::HostFacts facts;
  bool overflow_read = false;
};

Known& Facts() {
  static Known known = [] {
    Known k;
    k.facts.effective_uid = host::EffectiveUserId();
    return k;
  }();
  return known;
}

}  // namespace

const trust::HostFacts& HostFactsFor(std::initializer_list<unsigned> owners) {
  Known& known = Facts();
  if (known.overflow_read) return known.facts;
  bool needed = known.facts.effective_uid == trust::kDefaultOverflowId;
  for (unsigned owner : owners) {
    needed = needed || (owner != 0 && owner != known.facts.effective_uid);
  }
  if (needed) {
    unsigned uid = trust::kDefaultOverflowId;
    unsigned gid = trust::kDefaultOverflowId;
    if (host::ReadOverflowIds(&uid, &gid) == 0) {
      known.facts.overflow_uid = uid;
      known.facts.overflow_gid = gid;
    }
    // Set even when the read failed, so it is not tried again and the facts keep their initial
    // overflow ids.
    known.overflow_read = true;
  }
  return known.facts;
}

}  // namespace ziri
