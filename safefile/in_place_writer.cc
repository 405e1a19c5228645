// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/in_place_writer.h"

#include <cerrno>

#include "safefile/judged_open.h"
#include "safefile/write_plan.h"

namespace ziri {
namespace {

Failure Failed(int err) { return Failure::OfErrno(err, Call::kWrite); }

}  // namespace

Failure InPlaceWriter::OpenNode(const WalkedName& target) {
  return OpenJudged(target, Access::kWrite, &fd_);
}

Failure InPlaceWriter::Open(const WalkedName& target) {
  if (Failure failure = OpenNode(target)) return failure;
  return LockAndEmpty();
}

Failure InPlaceWriter::OpenNew(const WalkedName& target,
                               unsigned forbidden_mode) {
  // Made with no bit it must not have: no one else may open it meanwhile.
  int err = host::CreateExclusive(target.dirfd(), target.name,
                                  0666 & ~forbidden_mode, &fd_);
  if (err == EEXIST) return Failure::Of(Refusal::kChanged);
  if (err != 0) return Failure::OfErrno(err, Call::kCreate);
  // The mode of any new batch: the umask's, with the owner write bit.
  host::FileInfo made;
  if (err = host::FileStatus(fd_, &made); err != 0) return Failed(err);
  const unsigned mode = (made.mode | 0200) & ~forbidden_mode;
  if (mode != made.mode) {
    err = host::SetMode(fd_, mode);
    if (err != 0 && !KeepsNoModes(err)) return Failed(err);
  }
  return LockAndEmpty();
}

Failure InPlaceWriter::LockAndEmpty() {
  if (int err = host::LockExclusive(fd_); err != 0) {
    if (err == EWOULDBLOCK) return Failure::Of(Refusal::kLocked);
    return Failed(err);
  }
  if (int err = host::Duplicate(fd_, &keep_); err != 0) return Failed(err);
  hold_.emplace();
  if (int err = host::Truncate(fd_); err != 0) return Failed(err);
  return {};
}

Failure InPlaceWriter::CopyFrom(int source) {
  if (int err = host::CopyContents(source, fd_); err != 0) return Failed(err);
  return {};
}

Failure InPlaceWriter::Commit() {
  const int fd = fd_;
  fd_ = -1;
  if (int err = host::Close(fd); err != 0) return Failed(err);
  if (keep_ >= 0) host::Close(keep_);
  keep_ = -1;
  hold_.reset();
  return {};
}

void InPlaceWriter::Cut() {
  if (keep_ >= 0) {
    host::Truncate(keep_);
    host::Close(keep_);
    keep_ = -1;
  }
  if (fd_ >= 0) host::Close(fd_);
  fd_ = -1;
  hold_.reset();
}

}  // namespace ziri
