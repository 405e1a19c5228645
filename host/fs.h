// Thin file-system calls. Each returns 0 on success or the errno of the
// failing call; none decides what a failure means.
#ifndef ZIRI_HOST_FS_H_
#define ZIRI_HOST_FS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

struct FileInfo {
  bool is_directory = false;
  bool is_regular = false;
  bool is_symlink = false;
  unsigned mode = 0;  // Permission bits (07777).
  unsigned uid = 0;
  unsigned gid = 0;
};

// Opens an existing file for reading.
int OpenForReading(const std::string& path, int* fd);

// Opens an existing file for writing without truncating it, with O_NONBLOCK
// so that a FIFO without a reader does not hang. `truncate` empties it.
int OpenExistingForWriting(const std::string& path, bool truncate, int* fd);

// Creates `path`, failing with EEXIST when it exists. `mode` is filtered by
// the umask as usual.
int CreateExclusive(const std::string& path, unsigned mode, int* fd);

// Reads at most `size` bytes; `*got` is 0 at the end of the file. Retries
// on EINTR.
int Read(int fd, char* buffer, std::size_t size, std::size_t* got);

// Writes every byte of `bytes`, going on after partial writes. A write that
// takes nothing counts as ENOSPC. Retries on EINTR.
int WriteAll(int fd, std::string_view bytes);

// Closes `fd`. Not retried on EINTR: the descriptor is gone either way.
int Close(int fd);

int FileStatus(int fd, FileInfo* info);
// Does not follow a final symbolic link.
int LinkStatus(const std::string& path, FileInfo* info);
int ReadLink(const std::string& path, std::string* target);

int SetMode(int fd, unsigned mode);
int SetOwner(int fd, unsigned uid, unsigned gid);
unsigned EffectiveUserId();
unsigned EffectiveGroupId();
int ProcessId();

int Rename(const std::string& from, const std::string& to);
int Unlink(const std::string& path);

// Calls `visit(context, name)` for every entry of the directory `path`
// except "." and "..".
using EntryVisitor = void (*)(void* context, std::string_view name);
int ListDirectory(const std::string& path, EntryVisitor visit, void* context);

}  // namespace host

#endif  // ZIRI_HOST_FS_H_
