// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/judged_open.h"

#include <cerrno>

#include "host/fs.h"
#include "safefile/host_facts.h"
#include "safefile/trust.h"

namespace ziri {
namespace {

// True where the file opened is the one judged, or its copy that an
// overlay file system made up for the write (a new inode in the upper
// layer), judged once more as if the walk had found it: writing goes on
// only where the trust rule lets it be written in place.
bool IsTheOneJudged(const WalkedName& target, int fd,
                    const host::FileInfo& opened) {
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

}  // namespace

Failure OpenJudgedForReading(const WalkedName& walked, int* fd) {
  if (int err = host::OpenReadOnly(walked.dirfd(), walked.name, fd); err != 0) {
    // A link found now was put in place of the file since it was judged.
    if (err == ELOOP) return Failure::Of(Refusal::kChanged);
    if (walked.link_owner) return Failure::Of(Refusal::kOthersLink);
    return Failure::OfErrno(err, Call::kOpen);
  }
  host::FileInfo opened;
  int err = host::FileStatus(*fd, &opened);
  if (err == 0 && !host::SameFile(opened, walked.entry)) {
    return Failure::Of(Refusal::kChanged);
  }
  if (err == 0 && !opened.is_regular) err = host::ClearNonBlocking(*fd);
  if (err != 0) return Failure::OfErrno(err, Call::kOpen);
  return {};
}

Failure OpenJudgedForWriting(const WalkedName& target, int* fd) {
  int err = host::OpenExistingForWriting(target.dirfd(), target.name, fd);
  // A link, or a FIFO without a reader where a file was judged: put in its
  // place since.
  if (err == ELOOP || (err == ENXIO && target.entry.is_regular)) {
    return Failure::Of(Refusal::kChanged);
  }
  if (err == ENOENT) return Failure::Of(Refusal::kGone);
  if (err != 0) return Failure::OfErrno(err, Call::kCreate);
  host::FileInfo opened;
  if (int status = host::FileStatus(*fd, &opened); status != 0) {
    return Failure::OfErrno(status, Call::kWrite);
  }
  if (!IsTheOneJudged(target, *fd, opened)) {
    return Failure::Of(Refusal::kChanged);
  }
  // Writes are to wait as usual once it is the file that was judged.
  if (int status = host::ClearNonBlocking(*fd); status != 0) {
    return Failure::OfErrno(status, Call::kWrite);
  }
  return {};
}

}  // namespace ziri
