// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/in_place_writer.h"

#include <cerrno>

#include "frame/failure_detail.h"
#include "frame/run_end.h"
#include "frame/system_errors.h"
#include "frame/write_plan.h"

namespace ziri {
namespace {

[[noreturn]] void Fail(int err, Location location) {
  StopWithErrno(err, Transfer::kWrite, location);
}

// Opens the judged entry again in its held directory, without waiting for
// a FIFO's reader: a FIFO put in place of a file meanwhile must not hold
// the run. A link found there now, or another file, was put in its place
// since it was judged: denied.
void OpenJudged(OutputFile& out, Location location) {
  const WalkedName& target = out.target;
  int fd = -1;
  int err = host::OpenExistingForWriting(target.dirfd(), target.name, &fd);
  // A link, or a FIFO without a reader where a file was judged: put in its
  // place since.
  if (err == ELOOP || (err == ENXIO && target.entry.is_regular)) {
    StopWithRefusal(cause::kChanged, location);
  }
  if (err != 0) FailOpeningForWriting(err, location);
  out.fd = fd;
  host::FileInfo opened;
  if (int status = host::FileStatus(fd, &opened); status != 0) {
    Fail(status, location);
  }
  if (!host::SameFile(opened, target.entry)) {
    StopWithRefusal(cause::kChanged, location);
  }
  // Writes are to wait as usual once it is the file that was judged.
  if (int status = host::ClearNonBlocking(fd); status != 0) {
    Fail(status, location);
  }
}

}  // namespace

void OpenNode(OutputFile& out, Location location) { OpenJudged(out, location); }

void OpenInPlace(OutputFile& out, Location location) {
  OpenJudged(out, location);
  if (int err = host::LockExclusive(out.fd); err != 0) {
    if (err == EWOULDBLOCK) {
      NoteCause(cause::kLocked);
      StopWithError(MapSystemError(SystemErrorCode::kLockViolation), location);
    }
    Fail(err, location);
  }
  int keep;
  if (int err = host::Duplicate(out.fd, &keep); err != 0) Fail(err, location);
  out.keep = keep;
  out.hold.emplace();
  if (int err = host::Truncate(out.fd); err != 0) Fail(err, location);
}

void CloseInPlace(OutputFile& out, Location location) {
  int fd = out.fd;
  out.fd = -1;
  if (int err = host::Close(fd); err != 0) Fail(err, location);
  if (out.keep >= 0) host::Close(out.keep);
  out.keep = -1;
}

void CutInPlace(OutputFile& out) {
  if (out.keep < 0) return;
  host::Truncate(out.keep);
  host::Close(out.keep);
  out.keep = -1;
}

}  // namespace ziri
