// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/in_place_writer.h"

#include <cerrno>

#include "safefile/judged_open.h"
#include "safefile/write_plan.h"

namespace ziri {
namespace {

// Opens a target in place, fills it and either commits or cuts it. Open and OpenNew both end in
// LockAndEmpty, which sets keep_; OpenNode alone leaves it unset. Cut truncates only through
// keep_, so that descriptor marks a file as emptied but not yet whole.
Failure Failed(int err) { return Failure::OfErrno(err, Call::kWrite); }

}  // namespace

Failure InPlaceWriter::OpenNode(const WalkedName& target) {
  Result<host::UniqueFd> opened = OpenJudged(target, Access::kWrite);
  if (!opened.ok()) return opened.failure();
  fd_ = opened.Take();
  return {};
}

Failure InPlaceWriter::Open(const WalkedName& target) {
  if (Failure failure = OpenNode(target)) return failure;
  return LockAndEmpty();
}

Failure InPlaceWriter::OpenNew(const WalkedName& target,
                               unsigned forbidden_mode) {
  // Made with no bit it must not have: no one else may open it meanwhile.
  int fd = -1;
  int err = host::CreateExclusive(target.dirfd(), target.name,
                                  0666 & ~forbidden_mode, &fd);
  if (err == EEXIST) return Failure::Of(Refusal::kChanged);
  if (err != 0) return Failure::OfErrno(err, Call::kCreate);
  fd_ = host::UniqueFd(fd);
  // The mode of any new batch: the umask's, with the owner write bit.
  host::FileInfo made;
  if (err = host::FileStatus(fd, &made); err != 0) return Failed(err);
  const unsigned mode = (made.mode | 0200) & ~forbidden_mode;
  // With umask 0222 and nothing forbidden, 0444 becomes 0644 and is set; with umask 022, 0644
  // already fits and the call is skipped.
  if (mode != made.mode) {
    err = host::SetMode(fd, mode);
    if (err != 0 && !KeepsNoModes(err)) return Failed(err);
  }
  return LockAndEmpty();
}

Failure InPlaceWriter::LockAndEmpty() {
  // Locked before anything is emptied, so a file another writer holds keeps its contents.
  if (int err = host::LockExclusive(fd_.get()); err != 0) {
    if (err == EWOULDBLOCK) return Failure::Of(Refusal::kLocked);
    return Failed(err);
  }
  int keep = -1;
  if (int err = host::Duplicate(fd_.get(), &keep); err != 0) {
    return Failed(err);
  }
  keep_ = host::UniqueFd(keep);
  hold_.emplace();
  if (int err = host::Truncate(fd_.get()); err != 0) return Failed(err);
  return {};
}

Failure InPlaceWriter::CopyFrom(int source) {
  if (int err = host::CopyContents(source, fd_.get()); err != 0)
    return Failed(err);
  return {};
}

Failure InPlaceWriter::Commit() {
  // Release gives up fd_ whatever the close returns, so it is never closed twice; on failure keep_
  // stays for Cut to truncate through.
  if (int err = host::Close(fd_.Release()); err != 0) return Failed(err);
  if (keep_.get() >= 0) host::CloseDiscardingStatus(keep_.Release());
  hold_.reset();
  return {};
}

void InPlaceWriter::Cut() {
  // Unset after OpenNode, a refused lock or a commit: nothing is truncated then.
  if (keep_.get() >= 0) {
    host::TruncateDiscardingStatus(keep_.get());
    host::CloseDiscardingStatus(keep_.Release());
  }
  if (fd_.get() >= 0) host::CloseDiscardingStatus(fd_.Release());
  hold_.reset();
}

}  // namespace ziri
