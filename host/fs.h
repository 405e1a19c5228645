// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Thin file-system calls. Each returns 0 on success or the errno of the
// failing call; none decides what a failure means. Names are looked up one
// entry at a time relative to a directory descriptor that the caller holds,
// so that no directory is ever found again by a path that may have changed.
#ifndef ZIRI_HOST_FS_H_
#define ZIRI_HOST_FS_H_

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/access_acl.h"

namespace host {

// The current directory as a directory descriptor (AT_FDCWD).
inline constexpr int kCurrentDirectory = -100;

// The statx attributes the program looks at, with the kernel's values.
inline constexpr std::uint64_t kAttributeImmutable = 0x10;
inline constexpr std::uint64_t kAttributeAppend = 0x20;  // Nothing removed.
inline constexpr std::uint64_t kAttributeMountRoot = 0x2000;  // A bind mount.

struct FileInfo {
  bool is_directory = false;
  bool is_regular = false;
  bool is_symlink = false;
  unsigned mode = 0;  // Permission bits with setuid, setgid, sticky (07777).
  unsigned uid = 0;
  unsigned gid = 0;
  unsigned long links = 0;
  // 64 bits on every target: dev_t and ino_t are, on a 32-bit system too
  // (where unsigned long would cut an inode number past 2^32, as XFS and
  // btrfs give, and two files could be taken for one).
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // The attributes that the kernel tells (statx) and finds set, as
  // kAttribute* bits; none where it tells none.
  std::uint64_t attributes = 0;

  bool Has(std::uint64_t attribute) const {
    return (attributes & attribute) != 0;
  }
};

// True when `a` and `b` describe the same file.
inline bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.inode == b.inode;
}

// A descriptor that is closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd();
  int get() const { return fd_; }
  // The descriptor as a directory to look names up in: the current
  // directory while none is held.
  int AsDirectory() const { return fd_ >= 0 ? fd_ : kCurrentDirectory; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Opens the entry `name` of `dirfd` as a handle that only names it
// (O_PATH), never following a final symbolic link. With `directory`, only a
// directory opens (ENOTDIR otherwise, also for a link).
[[nodiscard]] int OpenEntry(int dirfd, const std::string& name, bool directory,
                            int* fd);

// The status of the entry `name` of `dirfd`; a link is not followed.
[[nodiscard]] int EntryStatus(int dirfd, const std::string& name,
                              FileInfo* info);
// The same with its attributes, where the kernel tells them.
[[nodiscard]] int EntryStatusWithAttributes(int dirfd, const std::string& name,
                                            FileInfo* info);

// The status of the open file `fd`, or of the current directory.
[[nodiscard]] int FileStatus(int fd, FileInfo* info);
// The same with the attributes, where the kernel tells them.
[[nodiscard]] int StatusWithAttributes(int fd, FileInfo* info);

// The target of the link that `fd` (opened by OpenEntry) names.
[[nodiscard]] int ReadLink(int fd, std::string* target);

// Opens the existing entry `name` of `dirfd` for reading, not following a
// final link. O_NONBLOCK keeps the open of a FIFO from waiting for a
// writer; it stays set (ClearNonBlocking takes it off). A file under a
// lease that another process holds is waited for, as a plain open waits.
[[nodiscard]] int OpenReadOnly(int dirfd, const std::string& name, int* fd);

// Opens the existing entry `name` of `dirfd` for writing without
// truncating it or following a final link (ELOOP). O_NONBLOCK makes a FIFO
// without a reader fail at once instead of waiting; it stays set
// (ClearNonBlocking takes it off). A file under another process's lease is
// waited for, as a plain open waits.
[[nodiscard]] int OpenExistingForWriting(int dirfd, const std::string& name,
                                         int* fd);

// Creates `name` in `dirfd`, failing with EEXIST when it exists. `mode` is
// filtered by the umask as usual.
[[nodiscard]] int CreateExclusive(int dirfd, const std::string& name,
                                  unsigned mode, int* fd);

// Opens a new file without a name in the directory `dirfd` (O_TMPFILE), for
// reading and writing. EOPNOTSUPP, EISDIR or EINVAL say that its file
// system cannot do it.
[[nodiscard]] int CreateUnnamed(int dirfd, unsigned mode, int* fd);

// Gives the unnamed file `fd` the name `name` in `dirfd`; EEXIST when it is
// taken, ENOENT when neither the kernel (without the capability to name a
// descriptor) nor /proc (not mounted) can name it, or the directory is gone.
[[nodiscard]] int NameUnnamedFile(int fd, int dirfd, const std::string& name);

[[nodiscard]] int ClearNonBlocking(int fd);

// Reads at most `size` bytes; `*got` is 0 at the end of the file.
[[nodiscard]] int Read(int fd, char* buffer, std::size_t size,
                       std::size_t* got);

// Writes every byte of `bytes`, going on after partial writes. A write that
// takes nothing counts as ENOSPC. Retries on EINTR.
[[nodiscard]] int WriteAll(int fd, std::string_view bytes);

// Writes all that the file `from` holds, from its first byte, to `to`.
[[nodiscard]] int CopyContents(int from, int to);

// True when the open file `fd` is on an overlay file system (whose first
// write to a lower file copies it up to a new one).
[[nodiscard]] bool IsOnOverlay(int fd);

// One gathering write of `count` pieces; `*wrote` is how many bytes it
// took, which may be fewer than asked.
[[nodiscard]] int WriteVector(int fd, const iovec* pieces, int count,
                              std::size_t* wrote);

// Closes `fd`. EINTR counts as closed: Linux has released the descriptor.
[[nodiscard]] int Close(int fd);

// The same on a path that gives the descriptor up, where the file's bytes
// no longer count (read to the end, or abandoned): a failure changes
// nothing the caller could do, and is dropped here, by name.
inline void CloseDiscardingStatus(int fd) { static_cast<void>(Close(fd)); }

inline UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) CloseDiscardingStatus(fd_);
    fd_ = other.Release();
  }
  return *this;
}

inline UniqueFd::~UniqueFd() {
  if (fd_ >= 0) CloseDiscardingStatus(fd_);
}

// A second descriptor for the open file `fd`.
[[nodiscard]] int Duplicate(int fd, int* copy);
// Cuts the file to zero length.
[[nodiscard]] int Truncate(int fd);
// The same where a batch is abandoned: as much of it goes as can.
inline void TruncateDiscardingStatus(int fd) {
  static_cast<void>(Truncate(fd));
}
// An exclusive lock on the whole file; EWOULDBLOCK when another holds one.
[[nodiscard]] int LockExclusive(int fd);

// Whether the effective user may write the entry `name` of `dirfd` (a link
// is not followed).
[[nodiscard]] int CheckWritable(int dirfd, const std::string& name);

// The access ACL of the entry `name` of `dirfd` (a link not followed; "."
// for the directory itself), whose status is `entry`: null where it has
// none or its file system keeps none (ENODATA, ENOTSUP, EOPNOTSUPP), else
// kEntries, or kUnreadable where it cannot be read or decoded, kept until
// the process ends (a run reads a few, where it needs them, and holds each
// as long as the walk that found it). Read by getxattrat on the held
// directory (Linux 6.13 and later); where the kernel has no getxattrat
// (ENOSYS, or EPERM from a container's filter), by lgetxattr on the held
// directory's /proc/self/fd path and the name; without /proc, a regular
// file is opened to be read (O_NONBLOCK, no link followed) and read by
// fgetxattr. One call, or three for a file without /proc (and the refused
// getxattrat once a run).
[[nodiscard]] const AccessAcl* ReadAccessAcl(int dirfd, const std::string& name,
                                             const FileInfo& entry);

// Gives the open file `fd` the access ACL `acl` (kEntries); 0 or the errno.
[[nodiscard]] int SetAccessAcl(int fd, const AccessAcl& acl);

[[nodiscard]] int SetMode(int fd, unsigned mode);
[[nodiscard]] int SetOwner(int fd, unsigned uid, unsigned gid);
unsigned EffectiveUserId();
// The process's file mode creation mask.
unsigned FileCreationMask();

// The ids the kernel shows for a user and a group it cannot map
// (kernel.overflowuid and kernel.overflowgid); 0 or the errno. The trust
// rule's facts read them once a run (safefile/host_facts.h).
[[nodiscard]] int ReadOverflowIds(unsigned* uid, unsigned* gid);

// Fills `buffer` with random bytes from the kernel, without waiting for
// its pool. Returns 0 or the errno.
[[nodiscard]] int RandomBytes(void* buffer, std::size_t size);

// The path of the current directory; 0 or the errno.
[[nodiscard]] int CurrentDirectoryPath(std::string* path);

// The real-time clock: seconds and nanoseconds since the epoch.
void ReadClock(std::int64_t* seconds, std::int64_t* nanoseconds);

[[nodiscard]] int Rename(int dirfd, const std::string& from,
                         const std::string& to);
[[nodiscard]] int Unlink(int dirfd, const std::string& name);
// The same for a hidden name the run made and gives up: where it cannot be
// removed there is nothing else to try.
inline void UnlinkDiscardingStatus(int dirfd, const std::string& name) {
  static_cast<void>(Unlink(dirfd, name));
}

// Calls `visit(context, name)` for every entry of the directory `dirfd`
// except "." and "..".
using EntryVisitor = void (*)(void* context, std::string_view name);
[[nodiscard]] int ListDirectory(int dirfd, EntryVisitor visit, void* context);

// Replaceable system calls, so that tests can make them fail or fall short
// in-process.
struct SystemCalls {
  ssize_t (*write)(int fd, const void* bytes, std::size_t size);
  ssize_t (*writev)(int fd, const iovec* pieces, int count);
  int (*openat)(int dirfd, const char* path, int flags, unsigned mode);
  int (*fchown)(int fd, uid_t uid, gid_t gid);
  // What the writers call on the file they write: a test may fail any of
  // them at any step.
  int (*fstat)(int fd, struct stat* status);
  int (*fchmod)(int fd, mode_t mode);
  int (*linkat)(int from_dirfd, const char* from, int to_dirfd, const char* to,
                int flags);
  int (*renameat)(int from_dirfd, const char* from, int to_dirfd,
                  const char* to);
  int (*close)(int fd);
  int (*flock)(int fd, int operation);
  int (*fcntl)(int fd, int command, int argument);
  int (*ftruncate)(int fd, off_t length);
  ssize_t (*pread)(int fd, void* buffer, std::size_t size, off_t at);
  // What the walk, the plan and the clean-up call: a test may count them.
  ssize_t (*getdents64)(int fd, void* buffer, std::size_t size);
  int (*unlinkat)(int dirfd, const char* name, int flags);
  int (*faccessat)(int dirfd, const char* name, int mode, int flags);
  // What tells an overlay's copy from the file judged.
  int (*fstatfs)(int fd, struct statfs* status);
  // The extended attributes an ACL is read from and set by; getxattrat is
  // null once the kernel refused it.
  ssize_t (*getxattrat)(int dirfd, const char* path, int flags,
                        const char* name, void* value, std::size_t size);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t size);
  ssize_t (*lgetxattr)(const char* path, const char* name, void* value,
                       std::size_t size);
  int (*fsetxattr)(int fd, const char* name, const void* value,
                   std::size_t size, int flags);
};
// The calls in use; a test may change them and must restore them.
SystemCalls& SystemCallsForTesting();

}  // namespace host

#endif  // ZIRI_HOST_FS_H_
