// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/output.h"

namespace ziri {

Output::Output() = default;

Failure Output::Open(const WritePlan& plan) {
  way_ = plan.way;
  in_place_allowed_ = plan.in_place_allowed;
  forbidden_mode_ = plan.forbidden_mode;
  switch (plan.way) {
    case WriteWay::kNode:
      return in_place_.OpenNode(target_);
    case WriteWay::kInPlace:
      return in_place_.Open(target_);
    case WriteWay::kReplace:
      break;
  }
  Fallback fallback = Fallback::kNothing;
  Failure failure = replacement_.Create(target_, plan, &fallback);
  switch (fallback) {
    case Fallback::kNothing:
      return failure;
    case Fallback::kMakeByName:
      // The batch's own name, made and written as in place.
      way_ = WriteWay::kInPlace;
      return in_place_.OpenNew(target_, forbidden_mode_);
    case Fallback::kWriteInPlace:
      // The directory takes no new entry, or the old owner cannot be set
      // back: the batch itself may still be written, as its owner would.
      if (!in_place_allowed_) return failure;
      way_ = WriteWay::kInPlace;
      return in_place_.Open(target_);
  }
  return failure;
}

Failure Output::Commit() {
  if (way_ != WriteWay::kReplace) return in_place_.Commit();
  const CommitOutcome outcome = replacement_.Commit();
  switch (outcome.fallback) {
    case Fallback::kNothing:
      return outcome.failure;
    case Fallback::kMakeByName:
      // Nothing can name the new file: the batch is made under its own
      // name and filled from it, as in place.
      return FinishInPlace(/*make=*/true);
    case Fallback::kWriteInPlace:
      // Something is mounted on the batch: it is written where it is, where
      // the plan lets it be.
      if (!in_place_allowed_) return outcome.failure;
      return FinishInPlace(/*make=*/false);
  }
  return outcome.failure;
}

Failure Output::FinishInPlace(bool make) {
  Result<host::UniqueFd> bytes = replacement_.TakeBytes();
  if (!bytes.ok()) return bytes.failure();
  if (make) {
    if (Failure failure = in_place_.OpenNew(target_, forbidden_mode_)) {
      return failure;
    }
  } else if (Failure failure = in_place_.Open(target_)) {
    // Its name gone since the walk: what is there now is not the batch.
    return failure.refusal() == Refusal::kGone ? Failure::Of(Refusal::kChanged)
                                               : failure;
  }
  if (Failure failure = in_place_.CopyFrom(bytes.value().get())) {
    return failure;
  }
  return in_place_.Commit();
}

void Output::Abandon() {
  in_place_.Cut();
  replacement_.Discard();
}

}  // namespace ziri
