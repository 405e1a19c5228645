// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

// A world for the trust rule: a path of directories from where the run
// began, the entry at its end, and who runs. `Ask` puts the rule's
// questions as the walk does (each link followed, then the entry read or
// written) and records where the run ended up; `RowOf` writes a world as a
// row of the trust table test.
#ifndef ZIRI_TESTS_PERMISSIONS_JUDGED_WORLD_H_
#define ZIRI_TESTS_PERMISSIONS_JUDGED_WORLD_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "safefile/trust.h"
#include "tests/permissions/world.h"

namespace permissions {

namespace trust = ziri::trust;
using ziri::Refusal;

// Builders. `mode` holds the owner, owning-group and other rights and the
// sticky and setgid bits; `acl` adds named entries and a mask, as
// "u:60001:rwx,g:4201:r-x,m::rwx" (empty: none).
Thing Dir(unsigned owner, unsigned group, unsigned mode,
          std::string_view acl = {});
Thing Plain(unsigned owner, unsigned group, unsigned mode,
            unsigned long names = 1, std::string_view acl = {});
Thing Pipe(unsigned owner, unsigned group, unsigned mode);
// Targets: "x" (a 0640 file of the link's owner beside it), "gone" (a
// missing name beside it), "/b/f" (B's 0644 file in B's 0755 directory),
// "/v/back" (root's 0700 directory holding root's link to A's 0600 file
// in A's 0755 directory).
Thing SymLink(unsigned owner, std::string_view target, unsigned long names = 1);

struct World {
  unsigned runner = kRootId;
  bool writing = false;          // Writing the batch there, else reading.
  std::vector<Thing> path = {};  // [0]: where the run began.
  std::optional<Thing> end = {};
  // Root's 0700 directory under "/" holds nothing, not its link "back".
  bool vault_empty = false;
};

// One step the run took, and the directory that holds it.
struct Hop {
  const Thing* thing = nullptr;
  const Thing* holder = nullptr;  // Null: where the run began, or "/".
  bool link = false;
};

struct Ending {
  trust::Judgement judged;  // A refused link: kRefuse with its cause.
  std::vector<Hop> hops;    // Every directory and link on the way.
  const Thing* directory = nullptr;
  const Thing* object = nullptr;  // Null: nothing at the name.
};

// Asks the rule about `world` as the walk would, handing it the whole
// path, or (with `path_known` false) only what the walk hands today.
Ending Ask(const World& world, bool path_known = true);

// Where `thing` is in `world`, as a name the same in every world.
std::string WhereIs(const Thing* thing, const World& world);

// All that `person` can tell of `world`: the names in each directory they
// may read, the status (and ACL, and a link's text) of each name in a
// directory they may search. The bytes of the files are the same in every
// world.
std::string ViewOf(const Person& person, const World& world);

// The world as a row of the trust table test.
std::string RowOf(const World& world, std::string_view what);

}  // namespace permissions

#endif  // ZIRI_TESTS_PERMISSIONS_JUDGED_WORLD_H_
