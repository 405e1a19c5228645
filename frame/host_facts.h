// The facts of this host that the trust rule takes, read as late as they
// can be: the typical run, where every owner is root or the effective user,
// reads nothing but the effective user.
#ifndef ZIRI_FRAME_HOST_FACTS_H_
#define ZIRI_FRAME_HOST_FACTS_H_

#include <initializer_list>

#include "frame/trust.h"

namespace ziri {

// The facts for judging objects owned by `owners`: once one is neither
// root nor the effective user (or the effective user is the default
// overflow id), the kernel's overflow ids are read, once a run; where they
// cannot be, 65534 stands for both.
const trust::HostFacts& HostFactsFor(std::initializer_list<unsigned> owners);

}  // namespace ziri

#endif  // ZIRI_FRAME_HOST_FACTS_H_
