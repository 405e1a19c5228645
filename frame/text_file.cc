#include "frame/text_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "frame/dos_name.h"
#include "frame/run_end.h"
#include "frame/system_errors.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/process.h"
#include "host/signals.h"

namespace ziri {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = 0x1A;
constexpr int kMaxLinkHops = 40;
constexpr int kMaxTemporaryAttempts = 100;
constexpr int kStandardInput = 0;

enum class Mode { kClosed, kReading, kWriting };

// The state of file number 1. There is only ever one open file, so it lives
// here rather than on the heap.
struct OpenFile {
  Mode mode = Mode::kClosed;
  Device device = Device::kNone;
  int fd = -1;
  // Reading: the bytes read ahead and what of them is taken.
  char buffer[32 * 1024];
  std::size_t begin = 0;
  std::size_t end = 0;
  bool at_end = false;
  // Writing a disk file: the new file and what it replaces on close. An
  // empty temporary path means the target is written in place (a device
  // node or FIFO, which cannot be replaced).
  std::string temporary;
  std::string target;
};

OpenFile g_file;

[[noreturn]] void Fail(int err, Transfer transfer, Location location) {
  StopWithError(ErrorNumberForErrno(err, transfer), location);
}

[[noreturn]] void FailWithCode(SystemErrorCode code, Location location) {
  StopWithError(MapSystemError(code), location);
}

// A failure while opening for writing. A name that is missing there means
// its directory is missing (or vanished), since the file itself is created.
[[noreturn]] void FailOpeningForWriting(int err, Location location) {
  if (err == ENOENT) {
    FailWithCode(SystemErrorCode::kPathNotFound, location);
  }
  Fail(err, Transfer::kWrite, location);
}

void CheckFree(int file_number, Location location) {
  if (file_number != kFileNumber) {
    StopWithError(ErrorNumber::kBadFileNumber, location);
  }
  if (g_file.mode != Mode::kClosed) {
    StopWithError(ErrorNumber::kFileAlreadyOpen, location);
  }
  // Whatever ends the run from here on closes the file first.
  host::SetProcessEndCleanup(CloseAllTextFiles);
}

void CheckOpen(int file_number, Mode mode, Location location) {
  if (file_number != kFileNumber || g_file.mode == Mode::kClosed) {
    StopWithError(ErrorNumber::kBadFileNumber, location);
  }
  if (g_file.mode != mode) StopWithError(ErrorNumber::kBadFileMode, location);
}

std::string ResolveOrStop(const Text& ruled, Location location) {
  std::string path;
  if (auto error = ResolveDosName(ruled, &path)) {
    StopWithError(*error, location);
  }
  return path;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links from `path` to the file they finally name, which
// may not exist yet. Returns 0 or an errno.
int FollowLinks(std::string* path, host::FileInfo* info, bool* exists) {
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    int err = host::LinkStatus(*path, info);
    if (err == ENOENT) {
      *exists = false;
      return 0;
    }
    if (err != 0) return err;
    if (!info->is_symlink) {
      *exists = true;
      return 0;
    }
    std::string link;
    if (err = host::ReadLink(*path, &link); err != 0) return err;
    *path = link.starts_with('/') ? link : DirectoryOf(*path) + '/' + link;
  }
  return ELOOP;
}

// Creates the hidden file that takes the new contents, and records it so
// that a termination signal removes it. Returns 0 or an errno.
int CreateTemporary(const std::string& directory, unsigned mode, int* fd) {
  host::TerminationSignalBlock block;
  const std::string stem =
      directory + "/.ziri-" + std::to_string(host::ProcessId()) + '-';
  for (int attempt = 0; attempt < kMaxTemporaryAttempts; ++attempt) {
    std::string candidate = stem + std::to_string(attempt) + ".tmp";
    int err = host::CreateExclusive(candidate, mode, fd);
    if (err == EEXIST) continue;
    if (err != 0) return err;
    g_file.temporary = std::move(candidate);
    host::ArmTemporaryFile(g_file.temporary);
    return 0;
  }
  return EEXIST;
}

void DiscardTemporary() {
  if (g_file.temporary.empty()) return;
  host::TerminationSignalBlock block;
  host::Unlink(g_file.temporary);
  host::DisarmTemporaryFile();
  g_file.temporary.clear();
}

void Reset() {
  g_file.mode = Mode::kClosed;
  g_file.device = Device::kNone;
  g_file.fd = -1;
  g_file.begin = g_file.end = 0;
  g_file.at_end = false;
  g_file.temporary.clear();
  g_file.target.clear();
}

// Opens a disk file for writing: the checks on the target, then the new
// file that will replace it.
void OpenDiskFileForWriting(const Text& ruled, Location location) {
  std::string path = ResolveOrStop(ruled, location);
  host::FileInfo target;
  bool exists = false;
  if (int err = FollowLinks(&path, &target, &exists); err != 0) {
    FailOpeningForWriting(err, location);
  }
  unsigned mode = 0666;  // For a new file; the umask applies.
  if (exists) {
    if (target.is_directory || (target.mode & 0222) == 0) {
      FailWithCode(SystemErrorCode::kAccessDenied, location);
    }
    // Opening without truncation asks the system whether it would let us
    // write here, and changes nothing.
    int probe;
    if (int err =
            host::OpenExistingForWriting(path, !target.is_regular, &probe);
        err != 0) {
      FailOpeningForWriting(err, location);
    }
    if (!target.is_regular) {
      // A device or FIFO is written where it is; renaming over it would
      // replace the node itself.
      g_file.fd = probe;
      g_file.mode = Mode::kWriting;
      return;
    }
    host::Close(probe);
    mode = 0600;  // Until the old bits are copied below.
  }
  int fd;
  if (int err = CreateTemporary(DirectoryOf(path), mode, &fd); err != 0) {
    FailOpeningForWriting(err, location);
  }
  g_file.fd = fd;
  g_file.mode = Mode::kWriting;
  g_file.target = std::move(path);
  if (exists) {
    // The replacement keeps the owner (where we may set it) and the
    // permission bits of the file it replaces.
    if (target.uid != host::EffectiveUserId() ||
        target.gid != host::EffectiveGroupId()) {
      host::SetOwner(fd, target.uid, target.gid);
    }
    if (int err = host::SetMode(fd, target.mode); err != 0) {
      FailOpeningForWriting(err, location);
    }
  }
}

// Reads the next piece of the file into the read-ahead buffer. Returns
// false at the end of the file.
bool Refill(Location location) {
  std::size_t got = 0;
  if (int err =
          host::Read(g_file.fd, g_file.buffer, sizeof g_file.buffer, &got);
      err != 0) {
    Fail(err, Transfer::kRead, location);
  }
  g_file.begin = 0;
  g_file.end = got;
  g_file.at_end = got == 0;
  return got != 0;
}

// Moves the next line of the read-ahead buffer into `line`; returns true
// when it ended at CR, false at the end of the file or Ctrl-Z.
bool TakeLine(Text& line, Location location) {
  for (;;) {
    if (g_file.begin == g_file.end && (g_file.at_end || !Refill(location))) {
      return false;
    }
    const char* from = g_file.buffer + g_file.begin;
    std::size_t available = g_file.end - g_file.begin;
    std::size_t run = 0;
    while (run < available && from[run] != kCarriageReturn &&
           from[run] != kEndOfFile) {
      ++run;
    }
    AppendText(line, std::string_view(from, run), location);
    g_file.begin += run;
    if (run == available) continue;
    if (from[run] == kEndOfFile) {
      // Ctrl-Z stays unread: the file ends here for every later read too.
      g_file.at_end = true;
      g_file.end = g_file.begin;
      return false;
    }
    return true;
  }
}

// After a CR: takes one LF if it comes next.
void TakeLineFeed(Location location) {
  ++g_file.begin;
  if (g_file.begin == g_file.end && (g_file.at_end || !Refill(location))) {
    return;
  }
  if (g_file.buffer[g_file.begin] == kLineFeed) ++g_file.begin;
}

void WriteOrStop(std::string_view bytes, Location location) {
  int err = 0;
  switch (g_file.device) {
    case Device::kNull:
      return;
    case Device::kScreen:
      err = host::WriteStandardError(bytes);
      break;
    case Device::kConsole:
      err = host::WriteStandardOutput(bytes);
      break;
    case Device::kPrinter:
      StopWithError(ErrorNumber::kDeviceNotSupported, location);
    default:
      err = host::WriteAll(g_file.fd, bytes);
      break;
  }
  if (err != 0) Fail(err, Transfer::kWrite, location);
}

void OpenForReadingImpl(int file_number, const Text& name, Location location) {
  CheckFree(file_number, location);
  Text ruled = ApplyFileNameRules(name, location);
  switch (DeviceOf(ruled)) {
    case Device::kNone:
      break;
    case Device::kKeyboard:
      g_file.device = Device::kKeyboard;
      g_file.fd = kStandardInput;
      g_file.mode = Mode::kReading;
      return;
    case Device::kSerial:
      StopWithError(ErrorNumber::kDeviceNotSupported, location);
    default:
      StopWithError(ErrorNumber::kBadFileMode, location);
  }
  std::string path = ResolveOrStop(ruled, location);
  int fd;
  if (int err = host::OpenForReading(path, &fd); err != 0) {
    Fail(err, Transfer::kRead, location);
  }
  host::FileInfo info;
  int err = host::FileStatus(fd, &info);
  if (err == 0 && info.is_directory) err = EISDIR;
  if (err != 0) {
    host::Close(fd);
    Fail(err, Transfer::kRead, location);
  }
  g_file.fd = fd;
  g_file.mode = Mode::kReading;
}

void OpenForWritingImpl(int file_number, const Text& name, Location location) {
  CheckFree(file_number, location);
  Text ruled = ApplyFileNameRules(name, location);
  Device device = DeviceOf(ruled);
  switch (device) {
    case Device::kNone:
      OpenDiskFileForWriting(ruled, location);
      return;
    case Device::kKeyboard:
      StopWithError(ErrorNumber::kBadFileMode, location);
    case Device::kSerial:
      StopWithError(ErrorNumber::kDeviceNotSupported, location);
    default:
      g_file.device = device;
      g_file.mode = Mode::kWriting;
      return;
  }
}

Text ReadTextLineImpl(int file_number, Location location) {
  CheckOpen(file_number, Mode::kReading, location);
  Text line;
  if (TakeLine(line, location)) {
    TakeLineFeed(location);
    return line;
  }
  if (line.empty()) StopWithError(ErrorNumber::kInputPastEnd, location);
  return line;
}

void CloseTextFileImpl(int file_number, Location location) {
  if (file_number != kFileNumber || g_file.mode == Mode::kClosed) return;
  if (g_file.fd < 0 || g_file.device == Device::kKeyboard) {
    Reset();
    return;
  }
  int fd = g_file.fd;
  g_file.fd = -1;
  int err = host::Close(fd);
  if (g_file.mode == Mode::kWriting) {
    if (err != 0) Fail(err, Transfer::kWrite, location);
    if (!g_file.temporary.empty()) {
      host::TerminationSignalBlock block;
      if (err = host::Rename(g_file.temporary, g_file.target); err != 0) {
        Fail(err, Transfer::kWrite, location);
      }
      host::DisarmTemporaryFile();
      g_file.temporary.clear();
    }
  } else if (err != 0) {
    Fail(err, Transfer::kRead, location);
  }
  Reset();
}

}  // namespace

// The public operations below run inside GuardMemory, so that lack of
// memory anywhere in them is error 7 at the caller's step.

void OpenForReading(int file_number, const Text& name, Location location) {
  GuardMemory(location,
              [&] { OpenForReadingImpl(file_number, name, location); });
}

void OpenForWriting(int file_number, const Text& name, Location location) {
  GuardMemory(location,
              [&] { OpenForWritingImpl(file_number, name, location); });
}

Text ReadTextLine(int file_number, Location location) {
  return GuardMemory(location,
                     [&] { return ReadTextLineImpl(file_number, location); });
}

void CloseTextFile(int file_number, Location location) {
  GuardMemory(location, [&] { CloseTextFileImpl(file_number, location); });
}

void WriteTextLine(int file_number, std::string_view text, LineSteps steps) {
  CheckOpen(file_number, Mode::kWriting, steps.text);
  if (!text.empty()) WriteOrStop(text, steps.text);
  if (g_file.device == Device::kScreen) {
    WriteOrStop("\n", steps.end);
  } else {
    WriteOrStop("\r\n", steps.end);
  }
}

void CloseAllTextFiles() {
  if (g_file.mode == Mode::kClosed) return;
  if (g_file.fd >= 0 && g_file.device != Device::kKeyboard) {
    host::Close(g_file.fd);
  }
  DiscardTemporary();
  Reset();
}

}  // namespace ziri
