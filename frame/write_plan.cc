#include "frame/write_plan.h"

#include <cerrno>

#include "frame/run_end.h"
#include "frame/system_errors.h"

namespace ziri {
namespace {

[[noreturn]] void Deny(Location location) {
  StopWithError(MapSystemError(SystemErrorCode::kAccessDenied), location);
}

}  // namespace

void FailOpeningForWriting(int err, Location location) {
  if (err == ENOENT) {
    StopWithError(MapSystemError(SystemErrorCode::kPathNotFound), location);
  }
  StopWithError(ErrorNumberForErrno(err, Transfer::kWrite), location);
}

const host::FileInfo& DirectoryStatusOrStop(WalkedName& target,
                                            Location location) {
  const host::FileInfo* info = nullptr;
  if (int err = DirectoryStatus(target, &info); err != 0) {
    StopWithError(ErrorNumberForErrno(err, Transfer::kRead), location);
  }
  return *info;
}

bool MayUseInPlace(WalkedName& target, bool writing, Location location) {
  const host::FileInfo& entry = target.entry;
  if (target.link_owner && entry.uid != *target.link_owner) return false;
  const bool ours = entry.uid == host::EffectiveUserId();
  // Anyone may read a plain file with one name anyway.
  const bool open_to_all =
      entry.is_regular && entry.links == 1 && (entry.mode & 04) != 0;
  if (open_to_all && !writing) return true;
  const host::FileInfo& directory = DirectoryStatusOrStop(target, location);
  if (writing && !ours && !host::IsTrustedEntry(entry, directory)) {
    return false;
  }
  if (host::IsForeign(directory.uid) && entry.uid != directory.uid &&
      !open_to_all) {
    return false;
  }
  return entry.links == 1 || !HardLinkProvesNothing(entry, directory);
}

WritePlan PlanWrite(WalkedName& target, Location location) {
  if (!target.exists) {
    // Behind another user's link the new file may only be made where that
    // user could have made it.
    if (target.link_owner &&
        DirectoryStatusOrStop(target, location).uid != *target.link_owner) {
      Deny(location);
    }
    return {};
  }
  const host::FileInfo& entry = target.entry;
  if (entry.is_directory || (entry.mode & 0222) == 0) Deny(location);
  if (!entry.is_regular) {
    // Renaming over a device or FIFO would replace the node itself.
    if (!MayUseInPlace(target, true, location)) Deny(location);
    return {.way = WriteWay::kNode};
  }
  // Whether the system would let us write here; changes nothing.
  if (int err = host::CheckWritable(target.dirfd(), target.name); err != 0) {
    FailOpeningForWriting(err, location);
  }
  if (entry.links > 1) {
    if (MayUseInPlace(target, true, location)) {
      return {.way = WriteWay::kInPlace};
    }
    // Never written through: a planted second name lends the new file
    // nothing either.
  }
  if (target.link_owner &&
      DirectoryStatusOrStop(target, location).uid != *target.link_owner) {
    Deny(location);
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
