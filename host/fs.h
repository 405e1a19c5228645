// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Thin file-system calls. Each returns 0 on success or the errno of the
// failing call; none decides what a failure means. Names are looked up one
// entry at a time relative to a directory descriptor that the caller holds,
// so that no directory is ever found again by a path that may have changed.
#ifndef ZIRI_HOST_FS_H_
#define ZIRI_HOST_FS_H_

#include <sys/stat.h>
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
  unsigned long device = 0;
  unsigned long inode = 0;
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
int OpenEntry(int dirfd, const std::string& name, bool directory, int* fd);

// The status of the entry `name` of `dirfd`; a link is not followed.
int EntryStatus(int dirfd, const std::string& name, FileInfo* info);
// The same with its attributes, where the kernel tells them.
int EntryStatusWithAttributes(int dirfd, const std::string& name,
                              FileInfo* info);

// The status of the open file `fd`, or of the current directory.
int FileStatus(int fd, FileInfo* info);
// The same with the attributes, where the kernel tells them.
int StatusWithAttributes(int fd, FileInfo* info);

// The target of the link that `fd` (opened by OpenEntry) names.
int ReadLink(int fd, std::string* target);

// Opens the existing entry `name` of `dirfd` for reading, not following a
// final link. O_NONBLOCK keeps the open of a FIFO from waiting for a
// writer; it stays set (ClearNonBlocking takes it off). A file under a
// lease that another process holds is waited for, as a plain open waits.
int OpenReadOnly(int dirfd, const std::string& name, int* fd);

// Opens the existing entry `name` of `dirfd` for writing without
// truncating it or following a final link (ELOOP). O_NONBLOCK makes a FIFO
// without a reader fail at once instead of waiting; it stays set
// (ClearNonBlocking takes it off). A file under another process's lease is
// waited for, as a plain open waits.
int OpenExistingForWriting(int dirfd, const std::string& name, int* fd);

// Creates `name` in `dirfd`, failing with EEXIST when it exists. `mode` is
// filtered by the umask as usual.
int CreateExclusive(int dirfd, const std::string& name, unsigned mode, int* fd);

// Opens a new file without a name in the directory `dirfd` (O_TMPFILE), for
// reading and writing. EOPNOTSUPP, EISDIR or EINVAL say that its file
// system cannot do it.
int CreateUnnamed(int dirfd, unsigned mode, int* fd);

// Gives the unnamed file `fd` the name `name` in `dirfd`; EEXIST when it is
// taken, ENOENT when neither the kernel (without the capability to name a
// descriptor) nor /proc (not mounted) can name it, or the directory is gone.
int NameUnnamedFile(int fd, int dirfd, const std::string& name);

int ClearNonBlocking(int fd);

// Reads at most `size` bytes; `*got` is 0 at the end of the file.
int Read(int fd, char* buffer, std::size_t size, std::size_t* got);

// Writes every byte of `bytes`, going on after partial writes. A write that
// takes nothing counts as ENOSPC. Retries on EINTR.
int WriteAll(int fd, std::string_view bytes);

// Writes all that the file `from` holds, from its first byte, to `to`.
int CopyContents(int from, int to);

// True when the open file `fd` is on an overlay file system (whose first
// write to a lower file copies it up to a new one).
bool IsOnOverlay(int fd);

// One gathering write of `count` pieces; `*wrote` is how many bytes it
// took, which may be fewer than asked.
int WriteVector(int fd, const iovec* pieces, int count, std::size_t* wrote);

// Closes `fd`. EINTR counts as closed: Linux has released the descriptor.
int Close(int fd);

inline UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) Close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

inline UniqueFd::~UniqueFd() {
  if (fd_ >= 0) Close(fd_);
}

// A second descriptor for the open file `fd`.
int Duplicate(int fd, int* copy);
// Cuts the file to zero length.
int Truncate(int fd);
// An exclusive lock on the whole file; EWOULDBLOCK when another holds one.
int LockExclusive(int fd);

// Whether the effective user may write the entry `name` of `dirfd` (a link
// is not followed).
int CheckWritable(int dirfd, const std::string& name);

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
const AccessAcl* ReadAccessAcl(int dirfd, const std::string& name,
                               const FileInfo& entry);

// Gives the open file `fd` the access ACL `acl` (kEntries); 0 or the errno.
int SetAccessAcl(int fd, const AccessAcl& acl);

int SetMode(int fd, unsigned mode);
int SetOwner(int fd, unsigned uid, unsigned gid);
unsigned EffectiveUserId();
// The process's file mode creation mask.
unsigned FileCreationMask();

// The ids the kernel shows for a user and a group it cannot map
// (kernel.overflowuid and kernel.overflowgid); 0 or the errno. The trust
// rule's facts read them once a run (safefile/host_facts.h).
int ReadOverflowIds(unsigned* uid, unsigned* gid);

// Fills `buffer` with random bytes from the kernel, without waiting for
// its pool. Returns 0 or the errno.
int RandomBytes(void* buffer, std::size_t size);

// The path of the current directory; 0 or the errno.
int CurrentDirectoryPath(std::string* path);

// The real-time clock: seconds and nanoseconds since the epoch.
void ReadClock(std::int64_t* seconds, std::int64_t* nanoseconds);

int Rename(int dirfd, const std::string& from, const std::string& to);
int Unlink(int dirfd, const std::string& name);

// Calls `visit(context, name)` for every entry of the directory `dirfd`
// except "." and "..".
using EntryVisitor = void (*)(void* context, std::string_view name);
int ListDirectory(int dirfd, EntryVisitor visit, void* context);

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
