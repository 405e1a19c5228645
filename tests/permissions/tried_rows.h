// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

// Worlds that other users on one machine tried, with what the trust rule
// must answer: a table for the trust table test, each world also checked
// against the permission model.
#ifndef ZIRI_TESTS_PERMISSIONS_TRIED_ROWS_H_
#define ZIRI_TESTS_PERMISSIONS_TRIED_ROWS_H_

#include <string_view>
#include <vector>

#include "safefile/trust.h"
#include "tests/permissions/judged_world.h"

namespace permissions {

inline constexpr bool kRead = false;
inline constexpr bool kWrite = true;

struct TriedRow {
  std::string_view what;
  unsigned runner;
  bool writing;
  std::vector<Thing> path;
  std::optional<Thing> end;
  trust::Verdict verdict;
  Refusal refusal = Refusal::kNone;
  unsigned identity_mode = 0;  // For kReplaceTakingIdentity.
  bool vault_empty = false;

  World world() const { return {runner, writing, path, end, vault_empty}; }
};

// zatk is A, zvic B, zbbs the team; root runs.
const std::vector<TriedRow>& TriedRows();

// Layouts sysops run, which must get the read or the write.
const std::vector<TriedRow>& WorkingLayouts();

}  // namespace permissions

#endif  // ZIRI_TESTS_PERMISSIONS_TRIED_ROWS_H_
