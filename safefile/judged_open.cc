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
  // An overlay's copy keeps the extended attributes, the ACL among them.
  HandedPath handed;
  const trust::Found copied{
      .entry = &opened,
      .directory = &target.directory_info,
      .link_owner = target.link_owner,
      .entry_acl = KnownEntryAcl(target),
      .directory_acl = KnownDirectoryAcl(target),
      .path = PathOf(target, target.directory_info, &handed)};
  return trust::AllowsInPlace(
      trust::JudgeWrite(copied,
                        HostFactsFor(opened.uid, target.directory_info.uid,
                                     target.link_owner.value_or(0)))
          .verdict);
}

}  // namespace

Result<host::UniqueFd> OpenJudged(const WalkedName& walked, Access access) {
  const bool reading = access == Access::kRead;
  int raw = -1;
  int err =
      reading ? host::OpenReadOnly(walked.dirfd(), walked.name, &raw)
              : host::OpenExistingForWriting(walked.dirfd(), walked.name, &raw);
  if (err != 0) {
    // A link, or a FIFO without a reader where a file was judged: put in its
    // place since.
    if (err == ELOOP || (!reading && err == ENXIO && walked.entry.is_regular)) {
      return Failure::Of(Refusal::kChanged);
    }
    if (reading) {
      if (walked.link_owner) return Failure::Of(Refusal::kOthersLink);
      return Failure::OfErrno(err, Call::kOpen);
    }
    if (err == ENOENT) return Failure::Of(Refusal::kGone);
    return Failure::OfErrno(err, Call::kCreate);
  }
  // What fails from here fails on the object opened, which is closed.
  host::UniqueFd fd(raw);
  const Call on_it = reading ? Call::kOpen : Call::kWrite;
  host::FileInfo opened;
  if (err = host::FileStatus(fd.get(), &opened); err != 0) {
    return Failure::OfErrno(err, on_it);
  }
  const bool judged = reading ? host::SameFile(opened, walked.entry)
                              : IsTheOneJudged(walked, fd.get(), opened);
  if (!judged) return Failure::Of(Refusal::kChanged);
  if (reading && opened.is_regular) return fd;
  if (err = host::ClearNonBlocking(fd.get()); err != 0) {
    return Failure::OfErrno(err, on_it);
  }
  return fd;
}

}  // namespace ziri
