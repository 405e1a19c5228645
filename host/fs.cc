// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "host/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <forward_list>

// A hand-off file or a batch of 2 GiB or more has sizes and offsets past
// 32 bits: the build gives every target 64-bit ones (cmake/large_files.cmake).
static_assert(sizeof(off_t) == 8, "64-bit file offsets: _FILE_OFFSET_BITS=64");
static_assert(sizeof(time_t) == 8, "64-bit times: _TIME_BITS=64");

namespace host {
namespace {

static_assert(kCurrentDirectory == AT_FDCWD);
static_assert(kAttributeImmutable == STATX_ATTR_IMMUTABLE);
static_assert(kAttributeAppend == STATX_ATTR_APPEND);
static_assert(kAttributeMountRoot == STATX_ATTR_MOUNT_ROOT);

int OpenAtSystemCall(int dirfd, const char* path, int flags, unsigned mode) {
  return openat(dirfd, path, flags, static_cast<mode_t>(mode));
}

int FcntlSystemCall(int fd, int command, int argument) {
  return fcntl(fd, command, argument);
}

// getxattrat (Linux 6.13): the C library here has no wrapper, and its
// headers neither the number nor the argument block. The number is the
// one every architecture of the shared table gives it.
#if !defined(SYS_getxattrat) && !defined(__alpha__) && !defined(__mips__)
#define SYS_getxattrat 464
#endif

struct XattrArguments {  // struct xattr_args.
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};

ssize_t GetXattrAtSystemCall(int dirfd, const char* path, int flags,
                             const char* name, void* value, std::size_t size) {
#ifdef SYS_getxattrat
  XattrArguments arguments = {.value = reinterpret_cast<std::uintptr_t>(value),
                              .size = static_cast<std::uint32_t>(size),
                              .flags = 0};
  return syscall(SYS_getxattrat, dirfd, path, flags, name, &arguments,
                 sizeof arguments);
#else
  errno = ENOSYS;
  return -1;
#endif
}

SystemCalls g_calls = {.write = ::write,
                       .writev = ::writev,
                       .openat = OpenAtSystemCall,
                       .fchown = ::fchown,
                       .fstat = ::fstat,
                       .fchmod = ::fchmod,
                       .linkat = ::linkat,
                       .renameat = ::renameat,
                       .close = ::close,
                       .flock = ::flock,
                       .fcntl = FcntlSystemCall,
                       .ftruncate = ::ftruncate,
                       .pread = ::pread,
                       .getdents64 = ::getdents64,
                       .unlinkat = ::unlinkat,
                       .faccessat = ::faccessat,
                       .fstatfs = ::fstatfs,
                       .getxattrat = GetXattrAtSystemCall,
                       .fgetxattr = ::fgetxattr,
                       .lgetxattr = ::lgetxattr,
                       .fsetxattr = ::fsetxattr};

// Runs `call` until it is not interrupted: a FUSE file system may answer a
// signal with EINTR. Returns 0 or the errno.
template <typename Call>
int Retrying(Call call) {
  for (;;) {
    if (call() == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

static_assert(sizeof(FileInfo::device) >= sizeof(dev_t) &&
                  sizeof(FileInfo::inode) >= sizeof(ino_t),
              "a file's device and inode numbers kept whole");

// The fields that stat and statx both tell.
void FillCommon(unsigned mode, unsigned uid, unsigned gid, unsigned long links,
                std::uint64_t device, std::uint64_t inode, FileInfo* info) {
  info->is_directory = S_ISDIR(mode);
  info->is_regular = S_ISREG(mode);
  info->is_symlink = S_ISLNK(mode);
  info->mode = mode & 07777;
  info->uid = uid;
  info->gid = gid;
  info->links = links;
  info->device = device;
  info->inode = inode;
}

void Fill(const struct stat& st, FileInfo* info) {
  FillCommon(st.st_mode, st.st_uid, st.st_gid, st.st_nlink, st.st_dev,
             st.st_ino, info);
  info->attributes = 0;
}

void Fill(const struct statx& st, FileInfo* info) {
  FillCommon(st.stx_mode, st.stx_uid, st.stx_gid, st.stx_nlink,
             makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino, info);
  info->attributes = st.stx_attributes_mask & st.stx_attributes;
}

// The status of `name` in `dirfd` (of `dirfd` itself with AT_EMPTY_PATH in
// `flags`) by statx, which also tells the attributes; where statx is
// missing or refused (a kernel before 4.11, a container's filter), by
// fstatat. Returns 0 or the errno.
int StatusAt(int dirfd, const char* name, int flags, FileInfo* info) {
  struct statx stx;
  int err = Retrying(
      [&] { return statx(dirfd, name, flags, STATX_BASIC_STATS, &stx); });
  if (err == 0) {
    Fill(stx, info);
    return 0;
  }
  if (err != ENOSYS && err != EPERM) return err;
  struct stat st;
  if (err = Retrying([&] { return fstatat(dirfd, name, &st, flags); });
      err != 0) {
    return err;
  }
  Fill(st, info);
  return 0;
}

int OpenAt(int dirfd, const std::string& name, int flags, unsigned mode,
           int* fd) {
  for (;;) {
    int result =
        g_calls.openat(dirfd, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    if (result >= 0) {
      *fd = result;
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

// "/proc/self/fd/N" for `fd`.
std::string ProcPath(int fd) {
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, fd).ptr;
  return "/proc/self/fd/" + std::string(digits, end);
}

}  // namespace

int OpenEntry(int dirfd, const std::string& name, bool directory, int* fd) {
  return OpenAt(dirfd, name,
                O_PATH | O_NOFOLLOW | (directory ? O_DIRECTORY : 0), 0, fd);
}

int EntryStatus(int dirfd, const std::string& name, FileInfo* info) {
  struct stat st;
  if (int err = Retrying([&] {
        return fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
      });
      err != 0) {
    return err;
  }
  Fill(st, info);
  return 0;
}

int EntryStatusWithAttributes(int dirfd, const std::string& name,
                              FileInfo* info) {
  return StatusAt(dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW, info);
}

int FileStatus(int fd, FileInfo* info) {
  struct stat st;
  int result = fd == kCurrentDirectory ? fstatat(fd, ".", &st, 0)
                                       : g_calls.fstat(fd, &st);
  if (result != 0) return errno;
  Fill(st, info);
  return 0;
}

int StatusWithAttributes(int fd, FileInfo* info) {
  if (fd == kCurrentDirectory) return StatusAt(fd, ".", 0, info);
  return StatusAt(fd, "", AT_EMPTY_PATH, info);
}

int ReadLink(int fd, std::string* target) {
  char buffer[4096];
  ssize_t n;
  do {
    n = readlinkat(fd, "", buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  if (static_cast<std::size_t>(n) == sizeof buffer) return ENAMETOOLONG;
  target->assign(buffer, static_cast<std::size_t>(n));
  return 0;
}

int OpenReadOnly(int dirfd, const std::string& name, int* fd) {
  int err = OpenAt(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW, 0, fd);
  // A lease (a file server's oplock) answers a non-blocking open at once;
  // a plain open waits for the lease to be broken.
  if (err == EWOULDBLOCK)
    err = OpenAt(dirfd, name, O_RDONLY | O_NOFOLLOW, 0, fd);
  return err;
}

int OpenExistingForWriting(int dirfd, const std::string& name, int* fd) {
  int err = OpenAt(dirfd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK, 0, fd);
  // A lease answers a non-blocking open at once; a plain open waits for it
  // to be broken.
  if (err == EWOULDBLOCK)
    err = OpenAt(dirfd, name, O_WRONLY | O_NOFOLLOW, 0, fd);
  return err;
}

int CreateExclusive(int dirfd, const std::string& name, unsigned mode,
                    int* fd) {
  return OpenAt(dirfd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode,
                fd);
}

int CreateUnnamed(int dirfd, unsigned mode, int* fd) {
  return OpenAt(dirfd, ".", O_RDWR | O_TMPFILE, mode, fd);
}

int NameUnnamedFile(int fd, int dirfd, const std::string& name) {
  if (g_calls.linkat(fd, "", dirfd, name.c_str(), AT_EMPTY_PATH) == 0) {
    return 0;
  }
  // Without the capability to name a descriptor (an ordinary user, root in
  // a user namespace) the kernel answers ENOENT: /proc names it instead.
  if (errno != ENOENT && errno != EPERM) return errno;
  return g_calls.linkat(AT_FDCWD, ProcPath(fd).c_str(), dirfd, name.c_str(),
                        AT_SYMLINK_FOLLOW) == 0
             ? 0
             : errno;
}

int ClearNonBlocking(int fd) {
  int flags = g_calls.fcntl(fd, F_GETFL, 0);
  if (flags < 0 || g_calls.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return errno;
  }
  return 0;
}

int Read(int fd, char* buffer, std::size_t size, std::size_t* got) {
  ssize_t n = read(fd, buffer, size);
  if (n < 0) return errno;
  *got = static_cast<std::size_t>(n);
  return 0;
}

int WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = g_calls.write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A file that takes nothing is full; the next call would only repeat it.
    if (n == 0) return ENOSPC;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

int CopyContents(int from, int to) {
  char buffer[8192];
  off_t at = 0;
  for (;;) {
    ssize_t n = g_calls.pread(from, buffer, sizeof buffer, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    if (int err = WriteAll(to, std::string_view(buffer, n)); err != 0) {
      return err;
    }
    at += n;
  }
}

bool IsOnOverlay(int fd) {
  // The overlay file system's magic number (linux/magic.h).
  constexpr unsigned long kOverlayMagic = 0x794c7630;
  struct statfs fs;
  return g_calls.fstatfs(fd, &fs) == 0 &&
         static_cast<unsigned long>(fs.f_type) == kOverlayMagic;
}

int WriteVector(int fd, const iovec* pieces, int count, std::size_t* wrote) {
  ssize_t n = g_calls.writev(fd, pieces, count);
  if (n < 0) return errno;
  *wrote = static_cast<std::size_t>(n);
  return 0;
}

int Close(int fd) {
  // Don't retry close on EINTR: Linux frees the descriptor before it reports
  // the interruption, and a retry could close a descriptor reused meanwhile.
  // The data has reached the file either way, so EINTR is a success.
  if (g_calls.close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

int Duplicate(int fd, int* copy) {
  // Above the standard descriptors, like every other file of a run.
  int result = g_calls.fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (result < 0) return errno;
  *copy = result;
  return 0;
}

int Truncate(int fd) {
  return Retrying([fd] { return g_calls.ftruncate(fd, 0); });
}

int LockExclusive(int fd) {
  return g_calls.flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

int CheckWritable(int dirfd, const std::string& name) {
  return Retrying([&] {
    return g_calls.faccessat(dirfd, name.c_str(), W_OK,
                             AT_EACCESS | AT_SYMLINK_NOFOLLOW);
  });
}

namespace {

constexpr char kAccessAclName[] = "system.posix_acl_access";

// The answer of a read of the attribute: its size, or the errno negated.
ssize_t SizeOrError(ssize_t got) { return got >= 0 ? got : -errno; }

// The read without getxattrat: the entry named through the held
// directory's /proc/self/fd path (in the current directory by its name),
// its final component not followed, one call; where that finds nothing (no
// /proc), a regular file opened to be read, read by fgetxattr and closed.
ssize_t ReadAclWithoutGetxattrat(int dirfd, const std::string& name,
                                 const FileInfo& entry, unsigned char* bytes) {
  constexpr char kPrefix[] = "/proc/self/fd/";
  char path[sizeof kPrefix + 16 + NAME_MAX];
  if (name.size() > NAME_MAX) return -ENAMETOOLONG;
  const char* named = name.c_str();
  if (dirfd != kCurrentDirectory) {
    char* at = std::copy_n(kPrefix, sizeof kPrefix - 1, path);
    at = std::to_chars(at, at + 16, dirfd).ptr;
    *at++ = '/';
    std::copy_n(name.c_str(), name.size() + 1, at);
    named = path;
  }
  const ssize_t got = SizeOrError(
      g_calls.lgetxattr(named, kAccessAclName, bytes, kMaxAclBytes));
  int fd = -1;
  if (got != -ENOENT || !entry.is_regular ||
      OpenAt(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0,
             &fd) != 0) {
    return got;
  }
  const ssize_t read =
      SizeOrError(g_calls.fgetxattr(fd, kAccessAclName, bytes, kMaxAclBytes));
  CloseDiscardingStatus(fd);
  return read;
}

// One read of the attribute's bytes, by getxattrat where the kernel has it:
// its size, or the errno negated.
ssize_t ReadAclBytes(int dirfd, const std::string& name, const FileInfo& entry,
                     unsigned char* bytes) {
  if (g_calls.getxattrat != nullptr) {
    const ssize_t got =
        SizeOrError(g_calls.getxattrat(dirfd, name.c_str(), AT_SYMLINK_NOFOLLOW,
                                       kAccessAclName, bytes, kMaxAclBytes));
    if (got != -ENOSYS && got != -EPERM) return got;
    // A kernel without it does not grow it during a run: not asked again.
    g_calls.getxattrat = nullptr;
  }
  return ReadAclWithoutGetxattrat(dirfd, name, entry, bytes);
}

// An ACL there, kept: the bytes read (`got` of them) decoded, or, where
// they could not be read, one judged as unreadable. Never given back, so
// that no walk's pointer to it outlives it; a run keeps the few it reads.
[[gnu::noinline]] const AccessAcl* KeptAcl(ssize_t got,
                                           const unsigned char* bytes) {
  static auto* const kept = new std::forward_list<AccessAcl>;
  AccessAcl& acl = kept->emplace_front();
  if (got >= 0) {
    acl = DecodeAccessAcl(bytes, static_cast<std::size_t>(got));
  } else {
    acl.state = AccessAcl::State::kUnreadable;
  }
  return &acl;
}

}  // namespace

const AccessAcl* ReadAccessAcl(int dirfd, const std::string& name,
                               const FileInfo& entry) {
  unsigned char bytes[kMaxAclBytes];
  ssize_t got;
  do {
    got = ReadAclBytes(dirfd, name, entry, bytes);
  } while (got == -EINTR);
  if (got == -ENODATA || got == -ENOTSUP || got == -EOPNOTSUPP) return nullptr;
  return KeptAcl(got, bytes);
}

int SetAccessAcl(int fd, const AccessAcl& acl) {
  unsigned char bytes[kMaxAclBytes];
  const std::size_t size = EncodeAccessAcl(acl, bytes);
  return Retrying(
      [&] { return g_calls.fsetxattr(fd, kAccessAclName, bytes, size, 0); });
}

int SetMode(int fd, unsigned mode) {
  return Retrying(
      [=] { return g_calls.fchmod(fd, static_cast<mode_t>(mode)); });
}

int SetOwner(int fd, unsigned uid, unsigned gid) {
  return Retrying([=] {
    return g_calls.fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid));
  });
}

// The identities do not change during a run: asked once each.
unsigned EffectiveUserId() {
  static const unsigned id = geteuid();
  return id;
}

unsigned FileCreationMask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

namespace {

// The decimal number that the file `path` of /proc holds.
int ReadProcNumber(const char* path, unsigned* value) {
  int fd = -1;
  if (int err = OpenAt(AT_FDCWD, path, O_RDONLY, 0, &fd); err != 0) return err;
  char text[16];
  std::size_t got = 0;
  int err = Read(fd, text, sizeof text, &got);
  CloseDiscardingStatus(fd);
  if (err != 0) return err;
  auto [end, ec] = std::from_chars(text, text + got, *value);
  return ec == std::errc() && end != text ? 0 : EINVAL;
}

}  // namespace

int ReadOverflowIds(unsigned* uid, unsigned* gid) {
  unsigned ids[2];
  if (int err = ReadProcNumber("/proc/sys/kernel/overflowuid", &ids[0])) {
    return err;
  }
  if (int err = ReadProcNumber("/proc/sys/kernel/overflowgid", &ids[1])) {
    return err;
  }
  *uid = ids[0];
  *gid = ids[1];
  return 0;
}

int CurrentDirectoryPath(std::string* path) {
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) == nullptr) return errno;
  path->assign(buffer);
  return 0;
}

void ReadClock(std::int64_t* seconds, std::int64_t* nanoseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  *seconds = now.tv_sec;
  *nanoseconds = now.tv_nsec;
}

int RandomBytes(void* buffer, std::size_t size) {
  auto* at = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t n = getrandom(at, size, GRND_NONBLOCK);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

int Rename(int dirfd, const std::string& from, const std::string& to) {
  return Retrying(
      [&] { return g_calls.renameat(dirfd, from.c_str(), dirfd, to.c_str()); });
}

int Unlink(int dirfd, const std::string& name) {
  return g_calls.unlinkat(dirfd, name.c_str(), 0) == 0 ? 0 : errno;
}

int ListDirectory(int dirfd, EntryVisitor visit, void* context) {
  int fd = -1;
  int err = OpenAt(dirfd, ".", O_RDONLY | O_DIRECTORY, 0, &fd);
  if (err != 0) return err;
  // getdents64 hands over many entries per call; 64 KiB takes a directory
  // of a few thousand entries in one or two calls. Zero-filled storage that
  // the kernel maps in only as a listing touches it, and one run lists one
  // directory at a time.
  alignas(8) static char buffer[64 * 1024];
  for (;;) {
    ssize_t n = g_calls.getdents64(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      std::string_view name(entry->d_name);
      if (name != "." && name != "..") visit(context, name);
      at += entry->d_reclen;
    }
  }
  close(fd);
  return err;
}

SystemCalls& SystemCallsForTesting() { return g_calls; }

}  // namespace host
