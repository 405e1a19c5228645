#include "host/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

namespace host {
namespace {

int OpenSystemCall(const char* path, int flags, unsigned mode) {
  return open(path, flags, static_cast<mode_t>(mode));
}

SystemCalls g_calls = {.write = ::write, .open = OpenSystemCall};

void Fill(const struct stat& st, FileInfo* info) {
  info->is_directory = S_ISDIR(st.st_mode);
  info->is_regular = S_ISREG(st.st_mode);
  info->is_symlink = S_ISLNK(st.st_mode);
  info->mode = st.st_mode & 07777;
  info->uid = st.st_uid;
  info->gid = st.st_gid;
  info->links = st.st_nlink;
  info->device = st.st_dev;
  info->inode = st.st_ino;
}

// Runs `call` until it is not interrupted: a FUSE file system may answer a
// signal with EINTR, and SIGINT is installed without SA_RESTART. Returns 0
// or the errno.
template <typename Call>
int Retrying(Call call) {
  for (;;) {
    if (call() == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int OpenRetrying(const std::string& path, int flags, unsigned mode, int* fd) {
  for (;;) {
    int result = g_calls.open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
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

bool IsSharedDirectory(const FileInfo& directory) {
  return (directory.mode & S_ISVTX) != 0 && (directory.mode & S_IWOTH) != 0;
}

bool IsTrustedEntry(const FileInfo& entry, const FileInfo& directory) {
  return !IsSharedDirectory(directory) || entry.uid == EffectiveUserId() ||
         entry.uid == directory.uid;
}

int OpenForReading(const std::string& path, int* fd) {
  int err = OpenRetrying(path, O_RDONLY | O_NONBLOCK, 0, fd);
  // A lease (a file server's oplock) answers a non-blocking open at once;
  // a plain open waits for the lease to be broken.
  if (err == EWOULDBLOCK) err = OpenRetrying(path, O_RDONLY, 0, fd);
  return err;
}

int OpenExistingForWriting(const std::string& path, bool nonblocking, int* fd) {
  int err = OpenRetrying(
      path, O_WRONLY | O_NOFOLLOW | (nonblocking ? O_NONBLOCK : 0), 0, fd);
  if (err != 0 || !nonblocking) return err;
  // Writes are to block as usual once the file is open.
  ClearNonBlocking(*fd);
  return 0;
}

int CreateExclusive(const std::string& path, unsigned mode, int* fd) {
  return OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL, mode, fd);
}

int CreateUnnamed(const std::string& directory, unsigned mode, int* fd) {
  return OpenRetrying(directory, O_WRONLY | O_TMPFILE, mode, fd);
}

bool CanNameUnnamedFiles() {
  // Root names the descriptor itself (AT_EMPTY_PATH); anyone else goes
  // through /proc.
  if (EffectiveUserId() == 0) return true;
  struct stat st;
  return stat("/proc/self/fd", &st) == 0;
}

int NameUnnamedFile(int fd, const std::string& path) {
  if (EffectiveUserId() == 0) {
    if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    // Refused where root lacks the capability (a user namespace): /proc.
    if (errno != EPERM && errno != ENOENT) return errno;
  }
  return linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, path.c_str(),
                AT_SYMLINK_FOLLOW) == 0
             ? 0
             : errno;
}

int ClearNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return errno;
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

int Close(int fd) {
  // Don't retry close on EINTR: Linux frees the descriptor before it reports
  // the interruption, and a retry could close a descriptor reused meanwhile.
  // The data has reached the file either way, so EINTR is a success.
  if (close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

int Duplicate(int fd, int* copy) {
  // Above the standard descriptors, like every other file of a run.
  int result = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (result < 0) return errno;
  *copy = result;
  return 0;
}

int Truncate(int fd) {
  return Retrying([fd] { return ftruncate(fd, 0); });
}

int LockExclusive(int fd) {
  return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

int FileStatus(int fd, FileInfo* info) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  Fill(st, info);
  return 0;
}

namespace {

// stat or lstat (`flags` 0 or AT_SYMLINK_NOFOLLOW) of `path` into `info`.
int StatusAt(const std::string& path, int flags, FileInfo* info) {
  struct stat st;
  if (int err =
          Retrying([&] { return fstatat(AT_FDCWD, path.c_str(), &st, flags); });
      err != 0) {
    return err;
  }
  Fill(st, info);
  return 0;
}

}  // namespace

int PathStatus(const std::string& path, FileInfo* info) {
  return StatusAt(path, 0, info);
}

int LinkStatus(const std::string& path, FileInfo* info) {
  return StatusAt(path, AT_SYMLINK_NOFOLLOW, info);
}

int ReadLink(const std::string& path, std::string* target) {
  char buffer[4096];
  ssize_t n;
  do {
    n = readlink(path.c_str(), buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  if (static_cast<std::size_t>(n) == sizeof buffer) return ENAMETOOLONG;
  target->assign(buffer, static_cast<std::size_t>(n));
  return 0;
}

int CheckWritable(const std::string& path) {
  return Retrying(
      [&] { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS); });
}

int SetMode(int fd, unsigned mode) {
  return Retrying([=] { return fchmod(fd, static_cast<mode_t>(mode)); });
}

int SetOwner(int fd, unsigned uid, unsigned gid) {
  return Retrying([=] {
    return fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid));
  });
}

// The identities do not change during a run: asked once each.
unsigned EffectiveUserId() {
  static const unsigned id = geteuid();
  return id;
}

unsigned EffectiveGroupId() {
  static const unsigned id = getegid();
  return id;
}

bool IsOwnGroup(unsigned gid) {
  if (gid == EffectiveGroupId()) return true;
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  count = getgroups(count, groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  }
  return false;
}

int ProcessId() {
  static const int id = static_cast<int>(getpid());
  return id;
}

int Rename(const std::string& from, const std::string& to) {
  return Retrying([&] { return rename(from.c_str(), to.c_str()); });
}

int Unlink(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

int ListDirectory(const std::string& path, EntryVisitor visit, void* context) {
  int fd = -1;
  int err = OpenRetrying(path, O_RDONLY | O_DIRECTORY, 0, &fd);
  if (err != 0) return err;
  // getdents64 hands over many entries per call without the allocation that
  // opendir makes.
  alignas(8) char buffer[8192];
  for (;;) {
    ssize_t n = getdents64(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      std::string_view name(entry->d_name);
      EntryKind kind = entry->d_type == DT_DIR       ? EntryKind::kDirectory
                       : entry->d_type == DT_REG     ? EntryKind::kRegular
                       : entry->d_type == DT_LNK     ? EntryKind::kSymlink
                       : entry->d_type == DT_UNKNOWN ? EntryKind::kUnknown
                                                     : EntryKind::kOther;
      if (name != "." && name != "..") visit(context, name, kind);
      at += entry->d_reclen;
    }
  }
  close(fd);
  return err;
}

SystemCalls& SystemCallsForTesting() { return g_calls; }

}  // namespace host
