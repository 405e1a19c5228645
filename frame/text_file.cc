#include "frame/text_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// A new file: read and write for everyone the umask lets through.
constexpr unsigned kNewFileMode = 0666;

enum class Mode { kClosed, kReading, kWriting };

// How a disk file open for writing reaches its target.
enum class Placement {
  kInPlace,  // The target itself, emptied: a device, a FIFO, or a file
             // whose identity replacing would change.
  kUnnamed,  // A file without a name, named and renamed over the target at
             // the close.
  kNamed,    // A hidden named file, renamed over the target at the close.
};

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
  // A line ended at CR: one LF that comes next belongs to it. Taken at the
  // next read, so that a lone CR at the end of what a FIFO's writer has sent
  // so far does not wait for more.
  bool line_feed_pending = false;
  // Writing a disk file.
  Placement placement = Placement::kInPlace;
  std::string target;
  std::string directory;
  // The hidden name of the new file, once it has one.
  std::string temporary;
  // The file being replaced, whose mode and owner the new one takes.
  bool replacing = false;
  host::FileInfo replaced;
  // The status of `directory`, once asked.
  bool directory_known = false;
  host::FileInfo directory_info;
  // In place: a second descriptor that cuts the file to nothing when the
  // run stops before it is whole.
  int keep = -1;
  // Signals held off while the batch is emptied and written in place, or
  // while the new file is named, closed and renamed.
  std::optional<host::SignalBlock> hold;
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

// True for the answers of a file system that keeps no Unix modes or owners
// (FAT through FUSE, some network shares).
bool KeepsNoModes(int err) {
  return err == EPERM || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP;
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

std::string ResolveOrStop(const Text& ruled, Location location,
                          ResolvedName* resolved = nullptr) {
  std::string path;
  if (auto error = ResolveDosName(ruled, &path, resolved)) {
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

// Resolves every symbolic link on `*path` by hand, one component at a time,
// so that each link met, at any hop of a chain, passes the test of a shared
// directory: one there that neither we nor the directory's owner own is not
// followed (EACCES). `*path` becomes a path without links to the file it
// names, which may not exist yet (then `*exists` is false). Returns 0 or an
// errno.
int ResolveLinks(std::string* path, host::FileInfo* info, bool* exists) {
  std::string done = path->starts_with('/') ? "" : ".";
  // The components still to walk, the next one last.
  std::vector<std::string> todo;
  auto push = [&todo](std::string_view rest) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at <= rest.size()) {
      std::size_t end = rest.find('/', at);
      if (end == std::string_view::npos) end = rest.size();
      if (end > at) pieces.emplace_back(rest.substr(at, end - at));
      at = end + 1;
    }
    todo.insert(todo.end(), pieces.rbegin(), pieces.rend());
  };
  push(*path);
  int hops = 0;
  *exists = true;
  while (!todo.empty()) {
    std::string component = std::move(todo.back());
    todo.pop_back();
    if (component == ".") continue;
    std::string next = done + '/' + component;
    if (component == "..") {
      done = std::move(next);  // Over a path without links: as written.
      continue;
    }
    int err = host::LinkStatus(next, info);
    if (err == ENOENT && todo.empty()) {
      *exists = false;
      *path = std::move(next);
      return 0;
    }
    if (err != 0) return err;
    if (!info->is_symlink) {
      done = std::move(next);
      continue;
    }
    if (++hops > kMaxLinkHops) return ELOOP;
    host::FileInfo directory;
    if (err = host::PathStatus(done.empty() ? "/" : done, &directory);
        err != 0) {
      return err;
    }
    if (!host::IsTrustedEntry(*info, directory)) return EACCES;
    std::string link;
    if (err = host::ReadLink(next, &link); err != 0) return err;
    if (link.starts_with('/')) done.clear();
    push(link);
  }
  *path = done.empty() ? "/" : done;
  return host::LinkStatus(*path, info);
}

// Whether replacing `target` would give the batch another identity: a
// second name would keep the old bytes, or the owner or group would change
// and cannot be set back.
bool ReplacingChangesIdentity(const host::FileInfo& target) {
  if (target.links > 1) return true;
  if (host::EffectiveUserId() == 0) return false;  // May set both back.
  return target.uid != host::EffectiveUserId() || !host::IsOwnGroup(target.gid);
}

// The status of the target's directory, asked only where an answer needs
// it, and at most once.
const host::FileInfo& TargetDirectory(Location location) {
  if (!g_file.directory_known) {
    if (int err = host::PathStatus(g_file.directory, &g_file.directory_info);
        err != 0) {
      FailOpeningForWriting(err, location);
    }
    g_file.directory_known = true;
  }
  return g_file.directory_info;
}

// Whether `target` may be trusted where it is: ours, or anywhere but in a
// shared directory, or there the directory owner's.
bool TargetIsTrusted(const host::FileInfo& target, Location location) {
  if (target.uid == host::EffectiveUserId()) return true;
  return host::IsTrustedEntry(target, TargetDirectory(location));
}

// Whether the batch may be written in place: in a shared directory only a
// file with one name that we or the directory's owner own, so that a
// planted hard link never aims our writes at another file.
bool MayWriteInPlace(const host::FileInfo& target, Location location) {
  if (!host::IsSharedDirectory(TargetDirectory(location))) return true;
  return target.links == 1 && TargetIsTrusted(target, location);
}

// Opens the target itself for writing: locked against another writer, then
// emptied, with every signal held off until it is whole and closed.
void OpenInPlace(const std::string& path, const host::FileInfo& target,
                 Location location) {
  int fd;
  if (int err = host::OpenExistingForWriting(path, false, &fd); err != 0) {
    FailOpeningForWriting(err, location);
  }
  g_file.fd = fd;
  g_file.mode = Mode::kWriting;
  g_file.placement = Placement::kInPlace;
  // The file opened must be the one that was judged: nothing may have been
  // put in its place meanwhile.
  host::FileInfo opened;
  if (int err = host::FileStatus(fd, &opened); err != 0) {
    Fail(err, Transfer::kWrite, location);
  }
  if (opened.device != target.device || opened.inode != target.inode) {
    FailWithCode(SystemErrorCode::kAccessDenied, location);
  }
  if (int err = host::LockExclusive(fd); err != 0) {
    if (err == EWOULDBLOCK) {
      FailWithCode(SystemErrorCode::kLockViolation, location);
    }
    Fail(err, Transfer::kWrite, location);
  }
  int keep;
  if (int err = host::Duplicate(fd, &keep); err != 0) {
    Fail(err, Transfer::kWrite, location);
  }
  g_file.keep = keep;
  g_file.hold.emplace();
  if (int err = host::Truncate(fd); err != 0) {
    Fail(err, Transfer::kWrite, location);
  }
}

// Calls `take(name)` with the hidden names .ziri-PID-0.tmp, -1, ... in the
// target's directory until it does not answer EEXIST, and keeps the name
// that it took. Returns 0 or the errno.
template <typename Take>
int TakeHiddenName(Take take) {
  const std::string stem =
      g_file.directory + "/.ziri-" + std::to_string(host::ProcessId()) + '-';
  for (int attempt = 0; attempt < kMaxTemporaryAttempts; ++attempt) {
    std::string candidate = stem + std::to_string(attempt) + ".tmp";
    int err = take(candidate);
    if (err == EEXIST) continue;
    if (err == 0) g_file.temporary = std::move(candidate);
    return err;
  }
  return EEXIST;
}

// Creates the hidden named file that takes the new contents, and records it
// so that a signal that ends the run removes it. Returns 0 or an errno.
int CreateNamedTemporary(int* fd) {
  host::SignalBlock block;
  int err = TakeHiddenName([fd](const std::string& name) {
    return host::CreateExclusive(name, kNewFileMode, fd);
  });
  if (err == 0) host::ArmTemporaryFile(g_file.temporary);
  return err;
}

// Opens a disk file for writing: the checks on the target, then the way it
// is to be written.
void OpenDiskFileForWriting(const Text& ruled, Location location) {
  ResolvedName resolved;
  std::string path = ResolveOrStop(ruled, location, &resolved);
  host::FileInfo target = resolved.last;
  bool exists = resolved.last_exists;
  // Where every component was looked up and none is a link, the lookup has
  // said all; else the links are followed one by one.
  if (!resolved.no_links || !resolved.last_known) {
    if (int err = ResolveLinks(&path, &target, &exists); err != 0) {
      FailOpeningForWriting(err, location);
    }
  }
  g_file.directory = DirectoryOf(path);
  if (exists) {
    if (target.is_directory || (target.mode & 0222) == 0) {
      FailWithCode(SystemErrorCode::kAccessDenied, location);
    }
    if (!target.is_regular) {
      // A device or FIFO is written where it is; renaming over it would
      // replace the node itself. Not another user's planted one, though.
      // Non-blocking: a FIFO without a reader fails at once.
      if (!TargetIsTrusted(target, location)) {
        FailWithCode(SystemErrorCode::kAccessDenied, location);
      }
      int fd;
      if (int err = host::OpenExistingForWriting(path, true, &fd); err != 0) {
        FailOpeningForWriting(err, location);
      }
      g_file.fd = fd;
      g_file.mode = Mode::kWriting;
      return;
    }
    // Whether the system would let us write here; changes nothing.
    if (int err = host::CheckWritable(path); err != 0) {
      FailOpeningForWriting(err, location);
    }
    if (ReplacingChangesIdentity(target) && MayWriteInPlace(target, location)) {
      OpenInPlace(path, target, location);
      return;
    }
  }
  int fd;
  int err = host::CreateUnnamed(g_file.directory, kNewFileMode, &fd);
  Placement placement = Placement::kUnnamed;
  if (err == 0 && !host::CanNameUnnamedFiles()) {
    host::Close(fd);
    err = EOPNOTSUPP;
  }
  if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
    placement = Placement::kNamed;
    err = CreateNamedTemporary(&fd);
  }
  if ((err == EACCES || err == EPERM) && exists &&
      MayWriteInPlace(target, location)) {
    // The directory takes no new entry, but the batch itself may be
    // written.
    OpenInPlace(path, target, location);
    return;
  }
  if (err != 0) FailOpeningForWriting(err, location);
  g_file.fd = fd;
  g_file.mode = Mode::kWriting;
  g_file.placement = placement;
  g_file.target = std::move(path);
  // Another user's file planted in a shared directory lends the new batch
  // neither its owner nor its mode.
  g_file.replacing = exists && TargetIsTrusted(target, location);
  g_file.replaced = target;
}

// Gives a new file the owner and mode of the file it replaces, or the owner
// write bit that a new file needs to be written again. Done at the close:
// a write by an unprivileged user would clear setuid and setgid bits.
// Compared with what the new file got, so that a directory's setgid group
// is set back too and nothing is asked for twice. Returns 0 or an errno.
int ApplyModeAndOwner(int fd) {
  host::FileInfo now;
  if (int err = host::FileStatus(fd, &now); err != 0) return err;
  unsigned mode = now.mode | 0200;
  if (g_file.replacing) {
    const host::FileInfo& old = g_file.replaced;
    mode = old.mode;
    if (now.uid != old.uid || now.gid != old.gid) {
      // Only root may give a file away; anyone may set a group of its own.
      int err = host::SetOwner(fd, old.uid, old.gid);
      if (err != 0) {
        if (host::EffectiveUserId() == 0 && !KeepsNoModes(err)) return err;
        // The bits that would run the batch as its old owner or group go
        // with that owner.
        mode &= ~06000u;
      }
    }
  }
  if (mode == now.mode) return 0;
  int err = host::SetMode(fd, mode);
  return KeepsNoModes(err) ? 0 : err;
}

void DiscardTemporary() {
  if (g_file.temporary.empty()) return;
  host::SignalBlock block;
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
  g_file.line_feed_pending = false;
  g_file.placement = Placement::kInPlace;
  g_file.target.clear();
  g_file.directory.clear();
  g_file.temporary.clear();
  g_file.replacing = false;
  g_file.directory_known = false;
  g_file.keep = -1;
  g_file.hold.reset();
}

// Puts a new file that was written whole in place of its target: named
// (when it has no name yet), closed, renamed. Every signal is held off
// until the rename is done, so none can end the run between the steps. A
// failure keeps the old target and removes the new file.
void PutInPlace(int fd, Location location) {
  if (int err = ApplyModeAndOwner(fd); err != 0) {
    host::Close(fd);
    Fail(err, Transfer::kWrite, location);
  }
  // Held in the open file's state, so that an error stop lets the signals
  // through once it has removed the new file.
  g_file.hold.emplace();
  if (g_file.placement == Placement::kUnnamed) {
    int err = TakeHiddenName([fd](const std::string& name) {
      return host::NameUnnamedFile(fd, name);
    });
    if (err != 0) {
      host::Close(fd);
      Fail(err, Transfer::kWrite, location);
    }
  }
  if (int err = host::Close(fd); err != 0)
    Fail(err, Transfer::kWrite, location);
  if (int err = host::Rename(g_file.temporary, g_file.target); err != 0) {
    Fail(err, Transfer::kWrite, location);
  }
  host::DisarmTemporaryFile();
  g_file.temporary.clear();
}

// Reads the next piece of the file into the read-ahead buffer. Returns
// false at the end of the file.
// A Ctrl+C before or during a read ends the run as a break does: the read
// may wait for ever (a FIFO whose writer is silent), and the SIGINT handler
// interrupts it.
bool Refill(Location location) {
  std::size_t got = 0;
  for (;;) {
    ActOnBreakRequest();
    int err = host::Read(g_file.fd, g_file.buffer, sizeof g_file.buffer, &got);
    if (err == 0) break;
    if (err != EINTR) Fail(err, Transfer::kRead, location);
  }
  g_file.begin = 0;
  g_file.end = got;
  g_file.at_end = got == 0;
  return got != 0;
}

// Moves the next line of the read-ahead buffer into `line`; returns true
// when it ended at CR or LF (left unread), false at the end of the file or
// Ctrl-Z.
bool TakeLine(Text& line, Location location) {
  for (;;) {
    if (g_file.begin == g_file.end && (g_file.at_end || !Refill(location))) {
      return false;
    }
    const char* from = g_file.buffer + g_file.begin;
    std::size_t available = g_file.end - g_file.begin;
    std::size_t run = 0;
    while (run < available && from[run] != kCarriageReturn &&
           from[run] != kLineFeed && from[run] != kEndOfFile) {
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

// Takes the line end: a lone LF, or a CR and one LF if it comes next.
void TakeLineEnd() {
  if (g_file.buffer[g_file.begin++] == kLineFeed) return;
  if (g_file.begin == g_file.end) {
    g_file.line_feed_pending = true;
    return;
  }
  if (g_file.buffer[g_file.begin] == kLineFeed) ++g_file.begin;
}

// Takes the LF that a CR at the end of the last read may have left.
void TakeLineFeedLeft(Location location) {
  if (!g_file.line_feed_pending) return;
  g_file.line_feed_pending = false;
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
  g_file.fd = fd;
  g_file.mode = Mode::kReading;
  host::FileInfo info;
  int err = host::FileStatus(fd, &info);
  if (err == 0 && info.is_directory) err = EISDIR;
  // Opened without waiting for a FIFO's writer; reading is to wait as usual.
  // A regular file never waits, so it is spared the call.
  if (err == 0 && !info.is_regular) err = host::ClearNonBlocking(fd);
  if (err != 0) Fail(err, Transfer::kRead, location);
  // A Ctrl+C from here on ends the run; one before changes nothing.
  host::TakeBreakRequest();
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
  TakeLineFeedLeft(location);
  Text line;
  if (TakeLine(line, location)) {
    TakeLineEnd();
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
  if (g_file.mode == Mode::kReading) {
    if (int err = host::Close(fd); err != 0)
      Fail(err, Transfer::kRead, location);
  } else if (!g_file.target.empty()) {
    PutInPlace(fd, location);
  } else {
    // In place: the file is whole once this close succeeds; until then the
    // duplicate can still cut it.
    if (int err = host::Close(fd); err != 0) {
      Fail(err, Transfer::kWrite, location);
    }
    if (g_file.keep >= 0) host::Close(g_file.keep);
    g_file.keep = -1;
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
  if (g_file.keep >= 0) {
    // An in-place file that did not get whole is cut to nothing: a batch
    // that runs nothing rather than half a batch.
    host::Truncate(g_file.keep);
    host::Close(g_file.keep);
  }
  if (g_file.fd >= 0 && g_file.device != Device::kKeyboard) {
    host::Close(g_file.fd);
  }
  DiscardTemporary();
  Reset();
}

}  // namespace ziri
