// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/write_plan.h"

#include <cerrno>

#include "frame/failure_detail.h"
#include "frame/run_end.h"
#include "frame/system_errors.h"

namespace ziri {
namespace {}  // namespace

void FailOpeningForWriting(int err, Location location) {
  if (err == ENOENT) {
    NoteErrnoCause(err);
    StopWithError(MapSystemError(SystemErrorCode::kPathNotFound), location);
  }
  StopWithErrno(err, Transfer::kWrite, location);
}

const host::FileInfo& DirectoryStatusOrStop(WalkedName& target,
                                            Location location) {
  const host::FileInfo* info = nullptr;
  if (int err = DirectoryStatus(target, &info); err != 0) {
    StopWithErrno(err, Transfer::kRead, location);
  }
  return *info;
}

std::string_view WhyNotInPlace(WalkedName& target, bool writing,
                               Location location) {
  const host::FileInfo& entry = target.entry;
  if (target.link_owner && entry.uid != *target.link_owner) {
    return cause::kForeignTarget;
  }
  const bool ours = entry.uid == host::EffectiveUserId();
  // Anyone may read a plain file with one name anyway.
  const bool open_to_all =
      entry.is_regular && entry.links == 1 && (entry.mode & 04) != 0;
  if (open_to_all && !writing) return {};
  const host::FileInfo& directory = DirectoryStatusOrStop(target, location);
  if (writing && !ours && !host::IsTrustedEntry(entry, directory)) {
    return entry.is_regular ? cause::kOthersFile : cause::kOthersNode;
  }
  if (host::IsForeign(directory.uid) && entry.uid != directory.uid &&
      !open_to_all) {
    return cause::kNotTheirs;
  }
  if (entry.links > 1 && HardLinkProvesNothing(entry, directory)) {
    return cause::kUntrustedLink;
  }
  return {};
}

WritePlan PlanWrite(WalkedName& target, Location location) {
  if (!target.exists) {
    // Behind another user's link the new file may only be made where that
    // user could have made it.
    if (target.link_owner &&
        DirectoryStatusOrStop(target, location).uid != *target.link_owner) {
      StopWithRefusal(cause::kForeignTarget, location);
    }
    return {};
  }
  const host::FileInfo& entry = target.entry;
  // Behind another user's link nothing of what it leads to is told unless
  // it is that user's: the file itself, or the directory it is in.
  if (target.link_owner && entry.uid != *target.link_owner &&
      DirectoryStatusOrStop(target, location).uid != *target.link_owner) {
    StopWithRefusal(cause::kForeignTarget, location);
  }
  if (entry.is_directory) StopWithRefusal(cause::kIsDirectory, location);
  if ((entry.mode & 0222) == 0) StopWithRefusal(cause::kReadOnly, location);
  if (!entry.is_regular) {
    // Renaming over a device or FIFO would replace the node itself.
    if (auto why = WhyNotInPlace(target, true, location); !why.empty()) {
      StopWithRefusal(why, location);
    }
    return {.way = WriteWay::kNode};
  }
  // Whether the system would let us write here; changes nothing.
  if (int err = host::CheckWritable(target.dirfd(), target.name); err != 0) {
    FailOpeningForWriting(err, location);
  }
  if (entry.links > 1) {
    if (WhyNotInPlace(target, true, location).empty()) {
      return {.way = WriteWay::kInPlace};
    }
    // Never written through: a planted second name lends the new file
    // nothing either.
  }
  if (target.link_owner &&
      DirectoryStatusOrStop(target, location).uid != *target.link_owner) {
    StopWithRefusal(cause::kForeignTarget, location);
  }
  if (entry.links > 1) return {};
  // Another user's file planted in a shared directory lends the new batch
  // neither its owner nor its mode.
  const bool trusted =
      entry.uid == host::EffectiveUserId() ||
      host::IsTrustedEntry(entry, DirectoryStatusOrStop(target, location));
  return {.copy_identity = trusted};
}

}  // namespace ziri
