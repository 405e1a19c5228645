#include "host/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace {

void Fill(const struct stat& st, FileInfo* info) {
  info->is_directory = S_ISDIR(st.st_mode);
  info->is_regular = S_ISREG(st.st_mode);
  info->is_symlink = S_ISLNK(st.st_mode);
  info->mode = st.st_mode & 07777;
  info->uid = st.st_uid;
  info->gid = st.st_gid;
}

int OpenRetrying(const std::string& path, int flags, unsigned mode, int* fd) {
  for (;;) {
    int result = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    if (result >= 0) {
      *fd = result;
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

}  // namespace

int OpenForReading(const std::string& path, int* fd) {
  return OpenRetrying(path, O_RDONLY, 0, fd);
}

int OpenExistingForWriting(const std::string& path, bool truncate, int* fd) {
  int err = OpenRetrying(path, O_WRONLY | O_NONBLOCK | (truncate ? O_TRUNC : 0),
                         0, fd);
  if (err != 0) return err;
  // Writes are to block as usual once the file is open.
  int flags = fcntl(*fd, F_GETFL);
  if (flags >= 0) fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK);
  return 0;
}

int CreateExclusive(const std::string& path, unsigned mode, int* fd) {
  return OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL, mode, fd);
}

int Read(int fd, char* buffer, std::size_t size, std::size_t* got) {
  for (;;) {
    ssize_t n = read(fd, buffer, size);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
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
  return close(fd) == 0 ? 0 : errno;
}

int FileStatus(int fd, FileInfo* info) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  Fill(st, info);
  return 0;
}

int LinkStatus(const std::string& path, FileInfo* info) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno;
  Fill(st, info);
  return 0;
}

int ReadLink(const std::string& path, std::string* target) {
  char buffer[4096];
  ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
  if (n < 0) return errno;
  if (static_cast<std::size_t>(n) == sizeof buffer) return ENAMETOOLONG;
  target->assign(buffer, static_cast<std::size_t>(n));
  return 0;
}

int SetMode(int fd, unsigned mode) {
  return fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int SetOwner(int fd, unsigned uid, unsigned gid) {
  return fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) == 0
             ? 0
             : errno;
}

unsigned EffectiveUserId() { return geteuid(); }
unsigned EffectiveGroupId() { return getegid(); }
int ProcessId() { return static_cast<int>(getpid()); }

int Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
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
      if (name != "." && name != "..") visit(context, name);
      at += entry->d_reclen;
    }
  }
  close(fd);
  return err;
}

}  // namespace host
