// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/replacing_writer.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "safefile/in_place_writer.h"
#include "safefile/write_plan.h"

namespace ziri {
namespace {

// A new file: read and write for everyone the umask lets through.
constexpr unsigned kNewFileMode = 0666;
// A hidden file made by name: nobody else may open it while it is written.
constexpr unsigned kHiddenFileMode = 0600;
constexpr int kMaxHiddenNameAttempts = 100;
constexpr int kHiddenNameLetters = 12;

// A failure while making, naming or renaming the new file: as opening
// fails (a missing name means the held directory was removed), and EEXIST
// there means every hidden name tried was taken.
Failure FailedReplacing(int err) {
  if (err == EEXIST) return Failure::Of(Refusal::kNoHiddenName);
  return Failure::OfErrno(err, Call::kCreate);
}

}  // namespace

std::string HiddenName(RandomSource random) {
  unsigned char bytes[kHiddenNameLetters];
  if (random(bytes, sizeof bytes) != 0) {
    // No random bytes from the kernel: the clock's nanoseconds, stirred.
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    host::ReadClock(&seconds, &nanoseconds);
    std::uint64_t state = static_cast<std::uint64_t>(nanoseconds) ^
                          (static_cast<std::uint64_t>(seconds) << 30);
    for (unsigned char& byte : bytes) {
      state += 0x9E3779B97F4A7C15u;
      std::uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
      byte = static_cast<unsigned char>(z ^ (z >> 31));
    }
  }
  char name[] = ".ziri-XXXXXXXXXXXX.tmp";
  static_assert(sizeof name == 6 + kHiddenNameLetters + 4 + 1);
  for (int i = 0; i < kHiddenNameLetters; ++i) {
    name[6 + i] = static_cast<char>('a' + bytes[i] % 26);
  }
  return std::string(name, sizeof name - 1);
}

namespace {

// Calls `take(name)` with new hidden names until it does not answer EEXIST,
// at most a fixed number of times, and keeps the name that it took.
// Returns 0 or the errno.
template <typename Take>
int TakeHiddenName(OutputFile& out, Take take) {
  for (int attempt = 0; attempt < kMaxHiddenNameAttempts; ++attempt) {
    std::string candidate = HiddenName();
    int err = take(candidate);
    if (err == EEXIST) continue;
    if (err == 0) out.hidden = std::move(candidate);
    return err;
  }
  return EEXIST;
}

// Creates the hidden named file and records it, so that a signal that ends
// the run removes it; a name that was already taken is never recorded.
int CreateHidden(OutputFile& out, int* fd) {
  host::SignalBlock block;
  int err = TakeHiddenName(out, [&](const std::string& name) {
    return host::CreateExclusive(out.target.dirfd(), name, kHiddenFileMode, fd);
  });
  if (err == 0) host::ArmTemporaryFile(out.target.dirfd(), out.hidden);
  return err;
}

void Discard(OutputFile& out) {
  host::Close(out.fd);
  out.fd = -1;
  DiscardReplacement(out);
}

// Closes the file without a name once it is in place (or given up): the
// batch is whole under its name, and a close on the local file systems
// that make such files reports nothing that its writes did not.
void ForgetUnnamed(OutputFile& out) {
  if (out.named || out.fd < 0) return;
  const int fd = out.fd;
  out.fd = -1;
  host::Close(fd);
}

// Copies the file without a name, which nothing can name here, to a new
// hidden named file with the same mode and owner, closed: the run then
// goes on as for a file made by name. Returns 0 or the errno.
int NameByCopy(OutputFile& out) {
  int copy = -1;
  if (int err = CreateHidden(out, &copy); err != 0) return err;
  host::UniqueFd closer(copy);
  if (int err = host::CopyContents(out.fd, copy); err != 0) return err;
  if (int err = host::SetMode(copy, out.final_mode);
      err != 0 && !KeepsNoModes(err)) {
    return err;
  }
  const host::FileInfo& old = out.target.entry;
  if (out.copy_identity &&
      (out.made.uid != old.uid || out.made.gid != old.gid)) {
    if (int err = host::SetOwner(copy, old.uid, old.gid);
        err != 0 && !KeepsNoModes(err)) {
      return err;
    }
  }
  ForgetUnnamed(out);
  out.named = true;
  return host::Close(closer.Release());
}

// The rename was refused over a mount point: the bytes go into the target
// itself, and the new file is removed.
Failure WriteOverMountPoint(OutputFile& out) {
  int source = out.fd;
  host::UniqueFd reopened;
  if (out.named) {
    // Closed already: opened again by its hidden name, and it must be the
    // file made.
    int fd = -1;
    if (int err = host::OpenReadOnly(out.target.dirfd(), out.hidden, &fd);
        err != 0) {
      return FailedReplacing(err);
    }
    reopened = host::UniqueFd(fd);
    host::FileInfo now;
    if (host::FileStatus(fd, &now) != 0 || !host::SameFile(now, out.made)) {
      return Failure::Of(Refusal::kChanged);
    }
    source = fd;
  }
  out.fd = -1;
  host::UniqueFd unnamed(out.named ? -1 : source);
  DiscardReplacement(out);
  out.hold.reset();
  return WriteInPlaceFrom(out, source);
}

}  // namespace

Failure OpenReplacement(OutputFile& out, const WritePlan& plan,
                        Instead* instead) {
  *instead = Instead::kNothing;
  const bool copy_identity = plan.copy_identity;
  out.named = false;
  out.copy_identity = copy_identity;
  out.name_straight = plan.name_straight;
  out.in_place_allowed = plan.in_place_allowed;
  out.forbidden_mode = plan.forbidden_mode;
  int fd = -1;
  int err = host::CreateUnnamed(out.target.dirfd(), kNewFileMode, &fd);
  if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
    if (plan.name_straight) {
      *instead = Instead::kMakeByName;
      return Failure::OfErrno(err, Call::kCreate);
    }
    out.named = true;
    err = CreateHidden(out, &fd);
  }
  if (err == EACCES || err == EPERM) {
    *instead = Instead::kWriteInPlace;
    return Failure::OfErrno(err, Call::kCreate);
  }
  if (err != 0) return FailedReplacing(err);
  out.fd = fd;
  out.replacing = true;

  host::FileInfo& now = out.made;
  if (err = host::FileStatus(fd, &now); err != 0) {
    return Failure::OfErrno(err, Call::kCreate);
  }
  const host::FileInfo& old = out.target.entry;
  unsigned mode = now.mode | 0200;
  if (copy_identity) {
    mode = old.mode & 0777;
  } else {
    if (out.named) mode = (kNewFileMode & ~host::FileCreationMask()) | 0200;
    mode &= ~plan.forbidden_mode;
  }
  out.final_mode = mode;
  // The mode is set while the file is still ours; a hidden named file gets
  // it only at the close.
  if (!out.named && mode != now.mode) {
    err = host::SetMode(fd, mode);
    if (err != 0 && !KeepsNoModes(err)) {
      return Failure::OfErrno(err, Call::kCreate);
    }
  }
  if (copy_identity && (now.uid != old.uid || now.gid != old.gid)) {
    err = host::SetOwner(fd, old.uid, old.gid);
    if (err == EPERM || err == EINVAL || err == EOVERFLOW ||
        KeepsNoModes(err)) {
      Discard(out);
      *instead = Instead::kWriteInPlace;
      return Failure::OfErrno(EPERM, Call::kCreate);
    }
    if (err != 0) return Failure::OfErrno(err, Call::kCreate);
  }
  return {};
}

Failure CloseReplacement(OutputFile& out) {
  const int fd = out.fd;
  if (out.named) {
    out.fd = -1;
    int err = host::SetMode(fd, out.final_mode);
    if (err != 0 && !KeepsNoModes(err)) {
      host::Close(fd);
      return FailedReplacing(err);
    }
  }
  // Held in the open file's state, so that an error stop lets the signals
  // through once it has removed the new file.
  out.hold.emplace();
  const int dirfd = out.target.dirfd();
  if (!out.named && out.name_straight) {
    // The batch itself, at once whole: nothing hidden to remove after.
    int err = host::NameUnnamedFile(fd, dirfd, out.target.name);
    if (err == EEXIST) return Failure::Of(Refusal::kChanged);
    // Nothing can name it: the batch is made under its own name and
    // filled from it, as in place.
    if (err == ENOENT) {
      host::UniqueFd unnamed(fd);
      out.fd = -1;
      out.hold.reset();
      if (Failure failure = OpenNewInPlace(out, out.forbidden_mode)) {
        return failure;
      }
      if (err = host::CopyContents(unnamed.get(), out.fd); err != 0) {
        return Failure::OfErrno(err, Call::kWrite);
      }
      return CloseInPlace(out);
    }
    if (err != 0) return FailedReplacing(err);
    ForgetUnnamed(out);
    return {};
  }
  if (!out.named) {
    int err = TakeHiddenName(out, [&](const std::string& name) {
      return host::NameUnnamedFile(fd, dirfd, name);
    });
    // Nothing here can name a descriptor: a named copy takes its place.
    if (err == ENOENT) err = NameByCopy(out);
    if (err != 0) return FailedReplacing(err);
  } else if (int err = host::Close(fd); err != 0) {
    return FailedReplacing(err);
  }
  int err = host::Rename(dirfd, out.hidden, out.target.name);
  if (err == EBUSY && out.in_place_allowed) {
    // Something is mounted on the batch: it is written where it is.
    return WriteOverMountPoint(out);
  }
  if (err != 0) return FailedReplacing(err);
  host::DisarmTemporaryFile();
  out.hidden.clear();
  ForgetUnnamed(out);
  return {};
}

void DiscardReplacement(OutputFile& out) {
  if (out.hidden.empty()) return;
  host::SignalBlock block;
  host::Unlink(out.target.dirfd(), out.hidden);
  host::DisarmTemporaryFile();
  out.hidden.clear();
}

}  // namespace ziri
