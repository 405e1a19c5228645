// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/in_place_writer.h"

#include <cerrno>

#include "safefile/judged_open.h"
#include "safefile/write_plan.h"

namespace ziri {
namespace {

Failure Failed(int err) { return Failure::OfErrno(err, Call::kWrite); }

// Opens the judged entry again in its held directory as its own
// descriptor.
Failure OpenJudged(OutputFile& out) {
  int fd = -1;
  Failure failure = OpenJudgedForWriting(out.target, &fd);
  if (fd >= 0) out.fd = fd;
  return failure;
}

// Locks the open file `out.fd`, keeps a second descriptor to cut it should
// the run stop, holds the signals off and empties it.
Failure LockAndEmpty(OutputFile& out) {
  if (int err = host::LockExclusive(out.fd); err != 0) {
    if (err == EWOULDBLOCK) return Failure::Of(Refusal::kLocked);
    return Failed(err);
  }
  int keep;
  if (int err = host::Duplicate(out.fd, &keep); err != 0) return Failed(err);
  out.keep = keep;
  out.hold.emplace();
  if (int err = host::Truncate(out.fd); err != 0) return Failed(err);
  return {};
}

}  // namespace

Failure OpenNode(OutputFile& out) { return OpenJudged(out); }

Failure OpenInPlace(OutputFile& out) {
  if (Failure failure = OpenJudged(out)) return failure;
  return LockAndEmpty(out);
}

Failure OpenNewInPlace(OutputFile& out, unsigned forbidden_mode) {
  const WalkedName& target = out.target;
  int fd = -1;
  int err = host::CreateExclusive(target.dirfd(), target.name, 0666, &fd);
  if (err == EEXIST) return Failure::Of(Refusal::kChanged);
  if (err != 0) return Failure::OfErrno(err, Call::kCreate);
  out.fd = fd;
  // The mode of any new batch: the umask's, with the owner write bit.
  host::FileInfo made;
  if (err = host::FileStatus(fd, &made); err != 0) return Failed(err);
  const unsigned mode = (made.mode | 0200) & ~forbidden_mode;
  if (mode != made.mode) {
    err = host::SetMode(fd, mode);
    if (err != 0 && !KeepsNoModes(err)) return Failed(err);
  }
  return LockAndEmpty(out);
}

Failure WriteInPlaceFrom(OutputFile& out, int source) {
  if (Failure failure = OpenInPlace(out)) {
    return failure.refusal() == Refusal::kGone ? Failure::Of(Refusal::kChanged)
                                               : failure;
  }
  if (int err = host::CopyContents(source, out.fd); err != 0) {
    return Failed(err);
  }
  return CloseInPlace(out);
}

Failure CloseInPlace(OutputFile& out) {
  int fd = out.fd;
  out.fd = -1;
  if (int err = host::Close(fd); err != 0) return Failed(err);
  if (out.keep >= 0) host::Close(out.keep);
  out.keep = -1;
  return {};
}

void CutInPlace(OutputFile& out) {
  if (out.keep < 0) return;
  host::Truncate(out.keep);
  host::Close(out.keep);
  out.keep = -1;
}

}  // namespace ziri
