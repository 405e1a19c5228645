// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/write_plan.h"

#include <cerrno>

#include "safefile/host_facts.h"
#include "safefile/trust.h"

namespace ziri {
namespace {

// What the walk found, the path to its directory included once its status
// is known.
trust::Found FoundOf(const WalkedName& target, HandedPath* handed) {
  trust::Found found{
      .entry = target.exists ? &target.entry : nullptr,
      .directory = target.directory_known ? &target.directory_info : nullptr,
      .link_owner = target.link_owner};
  if (found.directory != nullptr) {
    found.path = PathOf(target, *found.directory, handed);
  }
  return found;
}

const trust::HostFacts& FactsFor(const WalkedName& target) {
  return HostFactsFor(target.exists ? target.entry.uid : 0,
                      target.directory_known ? target.directory_info.uid : 0,
                      target.link_owner.value_or(0));
}

// A refusal always fails, also one that should have said why.
Failure Refused(const trust::Judgement& judged) {
  return Failure::Of(judged.refusal != Refusal::kNone ? judged.refusal
                                                      : Refusal::kChanged);
}

}  // namespace

Failure JudgeRead(WalkedName& target) {
  HandedPath handed;
  trust::Found found = FoundOf(target, &handed);
  trust::Judgement judged = trust::JudgeRead(found, FactsFor(target));
  if (judged.verdict == trust::Verdict::kAskDirectory) {
    const host::FileInfo* directory = nullptr;
    if (int err = DirectoryStatus(target, &directory); err != 0) {
      return Failure::OfErrno(err, Call::kRead);
    }
    found = FoundOf(target, &handed);
    judged = trust::JudgeRead(found, FactsFor(target));
  }
  switch (judged.verdict) {
    case trust::Verdict::kRead:
      return {};
    case trust::Verdict::kMissing:
      return Failure::OfErrno(ENOENT, Call::kOpen);
    default:
      return Refused(judged);
  }
}

Failure PlanWrite(WalkedName& target, WritePlan* planned) {
  const host::FileInfo* directory_info = nullptr;
  if (int err = DirectoryStatus(target, &directory_info); err != 0) {
    return Failure::OfErrno(err, Call::kRead);
  }
  HandedPath handed;
  const trust::Judgement judged =
      trust::JudgeWrite(FoundOf(target, &handed), FactsFor(target));
  WritePlan& plan = *planned;
  plan = WritePlan{};
  plan.in_place_allowed = trust::AllowsInPlace(judged.verdict);
  plan.forbidden_mode = judged.forbidden_mode;
  plan.other_names = judged.other_names;
  switch (judged.verdict) {
    case trust::Verdict::kOpenNode:
      plan.way = WriteWay::kNode;
      return {};
    case trust::Verdict::kWriteInPlace:
      plan.way = WriteWay::kInPlace;
      break;
    case trust::Verdict::kReplaceTakingIdentity:
      plan.copy_identity = true;
      plan.identity_mode = judged.identity_mode;
      plan.takes_acl = judged.takes_acl;
      break;
    case trust::Verdict::kReplaceTakingNothing:
      break;
    default:
      return Refused(judged);
  }
  // Whether the system would let us write here; changes nothing.
  if (target.exists) {
    if (int err = host::CheckWritable(target.dirfd(), target.name); err != 0) {
      if (err == ENOENT) return Failure::Of(Refusal::kGone);
      return Failure::OfErrno(err, Call::kCreate);
    }
  }
  // Where the batch cannot be replaced, it is written in place, if at all:
  // a mount point cannot be renamed over, and a directory that keeps its
  // entries takes no rename over an entry and gives up no hidden one.
  const host::FileInfo& directory = *directory_info;
  const bool keeps_entries =
      directory.Has(host::kAttributeAppend | host::kAttributeImmutable);
  const bool mount_point =
      target.exists && target.entry.Has(host::kAttributeMountRoot);
  if (plan.way == WriteWay::kReplace && (keeps_entries || mount_point)) {
    if (target.exists || directory.Has(host::kAttributeImmutable)) {
      if (!plan.in_place_allowed) {
        return Failure::Of(mount_point ? Refusal::kMountPoint
                                       : Refusal::kKeepsEntries);
      }
      plan.way = WriteWay::kInPlace;
    } else {
      plan.name_straight = true;
    }
  }
  return {};
}

}  // namespace ziri
