// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "safefile/replacing_writer.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "safefile/write_plan.h"

namespace ziri {
namespace {

// A new file: read and write for everyone the umask lets through.
constexpr unsigned kNewFileMode = 0666;
// A hidden file made by name: nobody else may open it while it is written.
constexpr unsigned kHiddenFileMode = 0600;
constexpr int kMaxHiddenNameAttempts = 100;
constexpr int kHiddenNameLetters = 12;

// The letter of a hidden name that a random byte gives: 'a' + byte % 26,
// looked up rather than divided for each letter.
struct LetterOfByte {
  char letters[256] = {};
  constexpr LetterOfByte() {
    for (int byte = 0; byte < 256; ++byte) {
      letters[byte] = static_cast<char>('a' + byte % 26);
    }
  }
};
constexpr LetterOfByte kLetterOfByte;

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
    name[6 + i] = kLetterOfByte.letters[bytes[i]];
  }
  return std::string(name, sizeof name - 1);
}

// Calls `take(name)` with new hidden names until it does not answer EEXIST,
// at most a fixed number of times, and keeps the name that it took.
// Returns 0 or the errno.
template <typename Take>
int Replacement::TakeHiddenName(Take take) {
  for (int attempt = 0; attempt < kMaxHiddenNameAttempts; ++attempt) {
    std::string candidate = HiddenName();
    int err = take(candidate);
    if (err == EEXIST) continue;
    if (err == 0) hidden_ = std::move(candidate);
    return err;
  }
  return EEXIST;
}

// Creates the hidden named file and records it, so that a signal that ends
// the run removes it; a name that was already taken is never recorded.
int Replacement::CreateHidden(int* fd) {
  host::SignalBlock block;
  int err = TakeHiddenName([&](const std::string& name) {
    return host::CreateExclusive(target_->dirfd(), name, kHiddenFileMode, fd);
  });
  if (err == 0) host::ArmTemporaryFile(target_->dirfd(), hidden_);
  return err;
}

// Removes the hidden name, if any, with the signals held off.
void Replacement::Remove() {
  if (hidden_.empty()) return;
  host::SignalBlock block;
  host::UnlinkDiscardingStatus(target_->dirfd(), hidden_);
  host::DisarmTemporaryFile();
  hidden_.clear();
}

// Closes the file without a name once it is in place (or given up): the
// batch is whole under its name, and a close on the local file systems
// that make such files reports nothing that its writes did not.
void Replacement::ForgetUnnamed() {
  if (named_ || fd_.get() < 0) return;
  host::CloseDiscardingStatus(fd_.Release());
}

// Copies the file without a name, which nothing can name here, to a new
// hidden named file with the same mode and owner, closed: the commit then
// goes on as for a file made by name. Returns 0 or the errno.
int Replacement::NameByCopy() {
  int copy = -1;
  if (int err = CreateHidden(&copy); err != 0) return err;
  host::UniqueFd closer(copy);
  if (int err = host::CopyContents(fd_.get(), copy); err != 0) return err;
  if (int err = host::SetMode(copy, final_mode_);
      err != 0 && !KeepsNoModes(err)) {
    return err;
  }
  KeepAcl(copy);
  const host::FileInfo& old = target_->entry;
  if (copy_identity_ && (made_.uid != old.uid || made_.gid != old.gid)) {
    if (int err = host::SetOwner(copy, old.uid, old.gid);
        err != 0 && !KeepsNoModes(err)) {
      return err;
    }
  }
  ForgetUnnamed();
  named_ = true;
  return host::Close(closer.Release());
}

// Gives the new file `fd` the old one's access ACL, where the plan takes it
// (KeepAcl) and there is one. Returns whether it was set: where it cannot
// be (a file system without ACLs, a refusal), the new file keeps the mode
// the plan gives, and the run goes on.
bool Replacement::KeepsAcl(int fd) const {
  const host::AccessAcl* acl = KnownEntryAcl(*target_);
  return acl != nullptr && acl->state == host::AccessAcl::State::kEntries &&
         host::SetAccessAcl(fd, *acl) == 0;
}

Result<host::UniqueFd> Replacement::TakeBytes() {
  host::UniqueFd source;
  if (named_) {
    // Closed already: opened again by its hidden name, and it must be the
    // file made.
    int fd = -1;
    if (int err = host::OpenReadOnly(target_->dirfd(), hidden_, &fd);
        err != 0) {
      return FailedReplacing(err);
    }
    source = host::UniqueFd(fd);
    host::FileInfo now;
    if (host::FileStatus(fd, &now) != 0 || !host::SameFile(now, made_)) {
      return Failure::Of(Refusal::kChanged);
    }
  } else {
    source = std::move(fd_);
  }
  Remove();
  hold_.reset();
  return source;
}

Failure Replacement::Create(const WalkedName& target, const WritePlan& plan,
                            Fallback* fallback) {
  *fallback = Fallback::kNothing;
  target_ = &target;
  named_ = false;
  copy_identity_ = plan.copy_identity;
  takes_acl_ = plan.copy_identity && plan.takes_acl;
  named_as_target_ = plan.named_as_target;
  if (Failure failure = MakeNewFile(fallback)) return failure;
  return GiveIdentity(plan, fallback);
}

// Makes the new file: without a name where the file system allows it, else
// under a hidden name, unless it is to be named as the target itself (then
// the target may be made by its own name).
Failure Replacement::MakeNewFile(Fallback* fallback) {
  int fd = -1;
  int err = host::CreateUnnamed(target_->dirfd(), kNewFileMode, &fd);
  if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
    if (named_as_target_) {
      *fallback = Fallback::kMakeByName;
      return Failure::OfErrno(err, Call::kCreate);
    }
    named_ = true;
    err = CreateHidden(&fd);
  }
  if (err == EACCES || err == EPERM) {
    *fallback = Fallback::kWriteInPlace;
    return Failure::OfErrno(err, Call::kCreate);
  }
  if (err != 0) return FailedReplacing(err);
  fd_ = host::UniqueFd(fd);
  return {};
}

// Gives the new file, as made, the mode (or the ACL) it ends with and, where
// the plan copies the old file's identity, its owner and group.
Failure Replacement::GiveIdentity(const WritePlan& plan, Fallback* fallback) {
  const int fd = fd_.get();
  host::FileInfo& now = made_;
  if (int err = host::FileStatus(fd, &now); err != 0) {
    return Failure::OfErrno(err, Call::kCreate);
  }
  unsigned mode = now.mode | 0200;
  if (copy_identity_) {
    mode = plan.identity_mode;
  } else {
    if (named_) mode = (kNewFileMode & ~host::FileCreationMask()) | 0200;
    mode &= ~plan.forbidden_mode;
  }
  final_mode_ = mode;
  // The mode and the ACL are set while the file is still ours; a hidden
  // named file gets them only at the commit. The ACL, once set, gives the
  // file the old one's mode too.
  if (!named_ && !KeepAcl(fd) && mode != now.mode) {
    int err = host::SetMode(fd, mode);
    if (err != 0 && !KeepsNoModes(err)) {
      return Failure::OfErrno(err, Call::kCreate);
    }
  }
  const host::FileInfo& old = target_->entry;
  if (copy_identity_ && (now.uid != old.uid || now.gid != old.gid)) {
    int err = host::SetOwner(fd, old.uid, old.gid);
    if (err == EPERM || err == EINVAL || err == EOVERFLOW ||
        KeepsNoModes(err)) {
      Discard();
      *fallback = Fallback::kWriteInPlace;
      return Failure::OfErrno(EPERM, Call::kCreate);
    }
    if (err != 0) return Failure::OfErrno(err, Call::kCreate);
  }
  return {};
}

CommitOutcome Replacement::Commit() {
  const int fd = fd_.get();
  if (named_) {
    host::UniqueFd closing(fd_.Release());
    int err = host::SetMode(fd, final_mode_);
    if (err != 0 && !KeepsNoModes(err)) return {FailedReplacing(err)};
    KeepAcl(fd);
    closing.Release();
  }
  // Held until the commit ends, or until Discard has removed the new file.
  hold_.emplace();
  if (!named_ && named_as_target_) return CommitAsTarget(fd);
  const int dirfd = target_->dirfd();
  if (!named_) {
    int err = TakeHiddenName([&](const std::string& name) {
      return host::NameUnnamedFile(fd, dirfd, name);
    });
    // Nothing here can name a descriptor: a named copy takes its place.
    if (err == ENOENT) err = NameByCopy();
    if (err != 0) return {FailedReplacing(err)};
  } else if (int err = host::Close(fd); err != 0) {
    return {FailedReplacing(err)};
  }
  int err = host::Rename(dirfd, hidden_, target_->name);
  // Something is mounted on the batch: it may be written where it is.
  if (err == EBUSY) return {FailedReplacing(err), Fallback::kWriteInPlace};
  if (err != 0) return {FailedReplacing(err)};
  host::DisarmTemporaryFile();
  hidden_.clear();
  ForgetUnnamed();
  hold_.reset();
  return {};
}

// Names the new file without a name as the target itself, which is not
// there: the batch, at once whole, with nothing hidden to remove after.
CommitOutcome Replacement::CommitAsTarget(int fd) {
  int err = host::NameUnnamedFile(fd, target_->dirfd(), target_->name);
  if (err == EEXIST) return {Failure::Of(Refusal::kChanged)};
  // Nothing can name it: the batch may be made under its own name.
  if (err == ENOENT) {
    return {Failure::OfErrno(err, Call::kCreate), Fallback::kMakeByName};
  }
  if (err != 0) return {FailedReplacing(err)};
  ForgetUnnamed();
  hold_.reset();
  return {};
}

void Replacement::Discard() {
  if (fd_.get() >= 0) host::CloseDiscardingStatus(fd_.Release());
  Remove();
  hold_.reset();
}

}  // namespace ziri
