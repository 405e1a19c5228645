// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/write_plan.h"

#include <cerrno>

#include "safefile/host_facts.h"
#include "safefile/trust.h"

namespace ziri {
namespace {

// What the trust rule takes of the target: the directory's ACL where its
// group bits let someone write it, the target's once read, and the path to
// its directory once its status is known.
trust::Found FoundOf(WalkedName& target, HandedPath* handed) {
  const bool directory = target.directory_known;
  trust::Found found{
      .entry = target.exists ? &target.entry : nullptr,
      .directory = directory ? &target.directory_info : nullptr,
      .link_owner = target.link_owner,
      .entry_acl = KnownEntryAcl(target),
      .directory_acl = directory ? DirectoryAclToJudge(target) : nullptr};
  if (directory) found.path = PathOf(target, target.directory_info, handed);
  return found;
}

// The facts for judging `target`, its directory's owner as far as known.
const trust::HostFacts& FactsForTarget(const WalkedName& target) {
  return HostFactsFor(target.exists ? target.entry.uid : 0,
                      target.directory_known ? target.directory_info.uid : 0,
                      target.link_owner.value_or(0));
}

// A refusal always fails, also one that should have said why.
Failure Refused(const trust::Judgement& judged) {
  if (judged.refusal == Refusal::kNone) return Failure::Of(Refusal::kChanged);
  return Failure::Of(judged.refusal, judged.blame);
}

// Whether `judged` rests on the target's ACL, not read yet: a replacement
// takes its mode, and a read or a write through it (in place, a node) is
// allowed because anyone may read it, or in a directory others could have
// put it in, or below one on the way (the path) or behind another user's
// link, where who could have put it there counts too.
bool RestsOnEntryAcl(const WalkedName& target, const trust::Judgement& judged,
                     const trust::Found& found, const trust::HostFacts& facts) {
  // Each of these verdicts is on an entry that exists.
  if (target.entry_acl_known) return false;
  switch (judged.verdict) {
    case trust::Verdict::kReplaceTakingIdentity:
      return true;
    case trust::Verdict::kRead:
    case trust::Verdict::kWriteInPlace:
    case trust::Verdict::kOpenNode:
      return found.directory == nullptr || !found.path.empty() ||
             found.link_owner.has_value() ||
             trust::IsOpenToOthers(*found.directory, facts);
    default:
      return false;
  }
}

// The write's verdict, judged again with the target's ACL where it rests
// on it and there is one.
trust::Judgement JudgeWriting(WalkedName& target) {
  HandedPath handed;
  for (;;) {
    const trust::Found found = FoundOf(target, &handed);
    const trust::HostFacts& facts = FactsForTarget(target);
    const trust::Judgement judged = trust::JudgeWrite(found, facts);
    // No ACL: the verdict stands as judged.
    if (!RestsOnEntryAcl(target, judged, found, facts) ||
        EntryAcl(target) == nullptr) {
      return judged;
    }
  }
}

// The plan that the write's verdict gives, in `plan`; a refused verdict
// fails.
Failure PlanFor(const trust::Judgement& judged, WritePlan* planned) {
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
      return {};
    case trust::Verdict::kReplaceTakingIdentity:
      plan.copy_identity = true;
      plan.identity_mode = judged.identity_mode;
      plan.takes_acl = judged.takes_acl;
      return {};
    case trust::Verdict::kReplaceTakingNothing:
      return {};
    default:
      return Refused(judged);
  }
}

// Where the batch cannot be replaced, it is written in place, if at all:
// a mount point cannot be renamed over, and a directory that keeps its
// entries takes no rename over an entry and gives up no hidden one; a new
// batch there is named as itself.
Failure PlanWhereNothingIsRenamed(const WalkedName& target,
                                  const host::FileInfo& directory,
                                  WritePlan* plan) {
  const bool keeps_entries =
      directory.Has(host::kAttributeAppend | host::kAttributeImmutable);
  const bool mount_point =
      target.exists && target.entry.Has(host::kAttributeMountRoot);
  if (plan->way != WriteWay::kReplace || !(keeps_entries || mount_point)) {
    return {};
  }
  if (!target.exists && !directory.Has(host::kAttributeImmutable)) {
    plan->named_as_target = true;
    return {};
  }
  if (!plan->in_place_allowed) {
    return Failure::Of(mount_point ? Refusal::kMountPoint
                                   : Refusal::kKeepsEntries);
  }
  plan->way = WriteWay::kInPlace;
  return {};
}

}  // namespace

Failure CheckMayRead(WalkedName& target) {
  // Judged again as the rule asks for the directory, and with the file's
  // ACL where the verdict rests on it and there is one.
  HandedPath handed;
  trust::Judgement judged;
  for (;;) {
    const trust::Found found = FoundOf(target, &handed);
    const trust::HostFacts& facts = FactsForTarget(target);
    judged = trust::JudgeRead(found, facts);
    if (judged.verdict == trust::Verdict::kAskDirectory &&
        !target.directory_known) {
      const host::FileInfo* directory = nullptr;
      if (int err = DirectoryStatus(target, &directory); err != 0) {
        return Failure::OfErrno(err, Call::kStatus);
      }
      continue;
    }
    if (!RestsOnEntryAcl(target, judged, found, facts) ||
        EntryAcl(target) == nullptr) {
      break;
    }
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

Failure PlanWrite(WalkedName& target, WritePlan* plan) {
  const host::FileInfo* directory = nullptr;
  if (int err = DirectoryStatus(target, &directory); err != 0) {
    return Failure::OfErrno(err, Call::kStatus);
  }
  if (Failure failure = PlanFor(JudgeWriting(target), plan)) return failure;
  if (plan->way == WriteWay::kNode) return {};
  // Whether the system would let us write here; changes nothing.
  if (target.exists) {
    if (int err = host::CheckWritable(target.dirfd(), target.name); err != 0) {
      if (err == ENOENT) return Failure::Of(Refusal::kGone);
      return Failure::OfErrno(err, Call::kCreate);
    }
  }
  return PlanWhereNothingIsRenamed(target, *directory, plan);
}

}  // namespace ziri
