// Thin file-system calls. Each returns 0 on success or the errno of the
// failing call; none decides what a failure means.
#ifndef ZIRI_HOST_FS_H_
#define ZIRI_HOST_FS_H_

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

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
};

// True for a directory in which anyone may create entries but only an
// entry's owner (or the directory's) may remove them, like /tmp.
bool IsSharedDirectory(const FileInfo& directory);

// Whether `entry` of `directory` may be trusted: anywhere but in a shared
// directory, and there when we or the directory's owner own it; anyone
// else's may have been planted to mislead us. The kernel's
// protected_symlinks rule, whatever the system's setting.
bool IsTrustedEntry(const FileInfo& entry, const FileInfo& directory);

// Opens an existing file for reading. O_NONBLOCK keeps the open of a FIFO
// from waiting for a writer; it stays set (ClearNonBlocking takes it off).
// A file under a lease that another process holds is waited for, as a
// plain open waits.
int OpenForReading(const std::string& path, int* fd);

// Opens an existing file for writing without truncating it. With
// `nonblocking`, a FIFO without a reader fails at once instead of waiting;
// the flag is cleared once the file is open. A final symbolic link is not
// followed (ELOOP).
int OpenExistingForWriting(const std::string& path, bool nonblocking, int* fd);

// Creates `path`, failing with EEXIST when it exists. `mode` is filtered by
// the umask as usual.
int CreateExclusive(const std::string& path, unsigned mode, int* fd);

// Opens a new file without a name in `directory` (O_TMPFILE). EOPNOTSUPP,
// EISDIR or EINVAL say that the directory's file system cannot do it.
int CreateUnnamed(const std::string& directory, unsigned mode, int* fd);

// True when a file opened by CreateUnnamed can later be given a name.
bool CanNameUnnamedFiles();

// Gives the unnamed file `fd` the name `path`; EEXIST when it is taken.
int NameUnnamedFile(int fd, const std::string& path);

int ClearNonBlocking(int fd);

// Reads at most `size` bytes; `*got` is 0 at the end of the file. Returns
// EINTR when a signal handler ran, so that the caller can act on it.
int Read(int fd, char* buffer, std::size_t size, std::size_t* got);

// Writes every byte of `bytes`, going on after partial writes. A write that
// takes nothing counts as ENOSPC. Retries on EINTR.
int WriteAll(int fd, std::string_view bytes);

// Closes `fd`. EINTR counts as closed: Linux has released the descriptor.
int Close(int fd);

// A second descriptor for the open file `fd`.
int Duplicate(int fd, int* copy);
// Cuts the file to zero length.
int Truncate(int fd);
// An exclusive lock on the whole file; EWOULDBLOCK when another holds one.
int LockExclusive(int fd);

int FileStatus(int fd, FileInfo* info);
// Follows symbolic links.
int PathStatus(const std::string& path, FileInfo* info);
// Does not follow a final symbolic link.
int LinkStatus(const std::string& path, FileInfo* info);
int ReadLink(const std::string& path, std::string* target);
// Whether the effective user may write `path`.
int CheckWritable(const std::string& path);

int SetMode(int fd, unsigned mode);
int SetOwner(int fd, unsigned uid, unsigned gid);
unsigned EffectiveUserId();
unsigned EffectiveGroupId();
// True when `gid` is the effective group or a supplementary group.
bool IsOwnGroup(unsigned gid);
int ProcessId();

int Rename(const std::string& from, const std::string& to);
int Unlink(const std::string& path);

// What a directory listing says an entry is, where the file system tells.
enum class EntryKind { kUnknown, kDirectory, kRegular, kSymlink, kOther };

// Calls `visit(context, name, kind)` for every entry of the directory
// `path` except "." and "..".
using EntryVisitor = void (*)(void* context, std::string_view name,
                              EntryKind kind);
int ListDirectory(const std::string& path, EntryVisitor visit, void* context);

// Replaceable system calls, so that tests can make them fail or fall short
// in-process.
struct SystemCalls {
  ssize_t (*write)(int fd, const void* bytes, std::size_t size);
  int (*open)(const char* path, int flags, unsigned mode);
};
// The calls in use; a test may change them and must restore them.
SystemCalls& SystemCallsForTesting();

}  // namespace host

#endif  // ZIRI_HOST_FS_H_
