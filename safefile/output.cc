// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/output.h"

namespace ziri {

Failure Output::Open(const WritePlan& plan) {
  way_ = plan.way;
  switch (plan.way) {
    case WriteWay::kNode:
      return in_place_.OpenNode(target_);
    case WriteWay::kInPlace:
      return in_place_.Open(target_);
    case WriteWay::kReplace:
      break;
  }
  Instead instead = Instead::kNothing;
  Failure failure = replacement_.Create(target_, plan, &instead);
  switch (instead) {
    case Instead::kNothing:
      return failure;
    case Instead::kMakeByName:
      // The batch's own name, made and written as in place.
      way_ = WriteWay::kInPlace;
      return in_place_.OpenNew(target_, plan.forbidden_mode);
    case Instead::kWriteInPlace:
      // The directory takes no new entry, or the old owner cannot be set
      // back: the batch itself may still be written, as its owner would.
      if (!plan.in_place_allowed) return failure;
      way_ = WriteWay::kInPlace;
      return in_place_.Open(target_);
  }
  return failure;
}

Failure Output::Commit() {
  if (way_ == WriteWay::kReplace) return replacement_.Commit(in_place_);
  return in_place_.Commit();
}

void Output::Abandon() {
  in_place_.Cut();
  replacement_.Discard();
}

}  // namespace ziri
