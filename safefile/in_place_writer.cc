// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/in_place_writer.h"

#include <cerrno>

#include "frame/failure_detail.h"
#include "frame/run_end.h"
#include "frame/system_errors.h"
#include "safefile/host_facts.h"
#include "safefile/trust.h"
#include "safefile/write_plan.h"

namespace ziri {
namespace {

[[noreturn]] void Fail(int err, Location location) {
  StopWithErrno(err, Transfer::kWrite, location);
}

// True where the file opened is the one judged, or its copy that an
// overlay file system made up for the write (a new inode in the upper
// layer), judged once more as if the walk had found it: writing goes on
// only where the trust rule lets it be written in place.
bool IsTheOneJudged(OutputFile& out, int fd, const host::FileInfo& opened) {
  const WalkedName& target = out.target;
  if (host::SameFile(opened, target.entry)) return true;
  if (!target.entry.is_regular || !host::IsOnOverlay(fd)) return false;
  const trust::Found copied{.entry = &opened,
                            .directory = &target.directory_info,
                            .link_owner = target.link_owner};
  return trust::AllowsInPlace(
      trust::JudgeWrite(copied,
                        HostFactsFor(opened.uid, target.directory_info.uid,
                                     target.link_owner.value_or(0)))
          .verdict);
}

// Opens the judged entry again in its held directory, without waiting for
// a FIFO's reader: a FIFO put in place of a file meanwhile must not hold
// the run. A link found there now, or another file, was put in its place
// since it was judged: denied. Returns false where the name is gone.
bool OpenJudged(OutputFile& out, Location location) {
  const WalkedName& target = out.target;
  int fd = -1;
  int err = host::OpenExistingForWriting(target.dirfd(), target.name, &fd);
  // A link, or a FIFO without a reader where a file was judged: put in its
  // place since.
  if (err == ELOOP || (err == ENXIO && target.entry.is_regular)) {
    StopWithRefusal(cause::kChanged, location);
  }
  if (err == ENOENT) return false;
  if (err != 0) FailOpeningForWriting(err, location);
  out.fd = fd;
  host::FileInfo opened;
  if (int status = host::FileStatus(fd, &opened); status != 0) {
    Fail(status, location);
  }
  if (!IsTheOneJudged(out, fd, opened)) {
    StopWithRefusal(cause::kChanged, location);
  }
  // Writes are to wait as usual once it is the file that was judged.
  if (int status = host::ClearNonBlocking(fd); status != 0) {
    Fail(status, location);
  }
  return true;
}

// Locks the open file `out.fd`, keeps a second descriptor to cut it should
// the run stop, holds the signals off and empties it.
void LockAndEmpty(OutputFile& out, Location location) {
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

}  // namespace

bool OpenNode(OutputFile& out, Location location) {
  return OpenJudged(out, location);
}

bool OpenInPlace(OutputFile& out, Location location) {
  if (!OpenJudged(out, location)) return false;
  LockAndEmpty(out, location);
  return true;
}

void OpenNewInPlace(OutputFile& out, unsigned forbidden_mode,
                    Location location) {
  const WalkedName& target = out.target;
  int fd = -1;
  int err = host::CreateExclusive(target.dirfd(), target.name, 0666, &fd);
  if (err == EEXIST) StopWithRefusal(cause::kChanged, location);
  if (err != 0) FailOpeningForWriting(err, location);
  out.fd = fd;
  // The mode of any new batch: the umask's, with the owner write bit.
  host::FileInfo made;
  if (err = host::FileStatus(fd, &made); err != 0) Fail(err, location);
  const unsigned mode = (made.mode | 0200) & ~forbidden_mode;
  if (mode != made.mode) {
    err = host::SetMode(fd, mode);
    if (err != 0 && !KeepsNoModes(err)) {
      Fail(err, location);
    }
  }
  LockAndEmpty(out, location);
}

void WriteInPlaceFrom(OutputFile& out, int source, Location location) {
  if (!OpenInPlace(out, location)) StopWithRefusal(cause::kChanged, location);
  if (int err = host::CopyContents(source, out.fd); err != 0) {
    Fail(err, location);
  }
  CloseInPlace(out, location);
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
