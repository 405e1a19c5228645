// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "frame/dos_name.h"
#include "frame/failure_detail.h"
#include "frame/line_reader.h"
#include "frame/run_end.h"
#include "frame/run_state.h"
#include "frame/system_errors.h"
#include "host/console.h"
#include "host/fs.h"
#include "host/process.h"
#include "host/signals.h"
#include "safefile/failure.h"
#include "safefile/judged_open.h"
#include "safefile/name_grammar.h"
#include "safefile/name_walk.h"
#include "safefile/output.h"
#include "safefile/write_plan.h"

namespace ziri {
namespace {

constexpr int kStandardInput = 0;
static_assert(kMaxLineLength == kMaxTextLength,
              "a line read is a text: the same limit");

FileNumberOne& g_file = g_run_state.file;

// The name a failure shows. A name given as DOS spells it and looked up
// on this host is shown as looked up, with "/" between its components
// (worked out only here, when a failure shows it).
std::string_view ShownName() {
  if (g_run_state.shown_looked_up) {
    std::replace(g_run_state.shown,
                 g_run_state.shown + g_run_state.shown_length, '\\', '/');
    g_run_state.shown_looked_up = false;
  }
  return std::string_view(g_run_state.shown, g_run_state.shown_length);
}

// Shows `name` as it is: as given and not looked up yet, or as resolved.
void ShowName(std::string_view name) {
  g_run_state.shown_length = std::min(name.size(), kMaxNameShown);
  std::memcpy(g_run_state.shown, name.data(), g_run_state.shown_length);
  g_run_state.shown_looked_up = false;
}

// The file number closed, what it held let go of.
void Forget() {
  g_file = FileNumberOne{};
  g_run_state.reader.reset();
  g_run_state.output.reset();
}

// The error stops of the file's steps, which show its name: what is open
// is closed first, an unfinished output abandoned.
[[noreturn]] void Stop(ErrorNumber error, Location location) {
  CloseAllTextFiles();
  StopDetail detail;
  detail.name = ShownName();
  StopWithError(error, location, detail);
}

[[noreturn]] void Stop(Failure failure, Location location) {
  CloseAllTextFiles();
  StopWithFailure(failure, location, ShownName());
}

// A refusal of whom to believe about what `walked` found: its words, then
// the directory whose writers made it (as far as it may be told) and what
// a sysop can do about it. Made before what is open is closed, as `walked`
// may be the output's.
[[noreturn]] void StopForBlamedRefusal(Failure failure,
                                       const WalkedName& walked,
                                       Location location) {
  const Refusal refusal = failure.refusal();
  const Blame blame = BlameOf(failure, walked);
  const Blamed who = blame.who();
  char cause[kMaxCauseLine];
  std::size_t at = 0;
  PutLineText(cause, &at, RefusalText(refusal));
  PutLineText(cause, &at, "; ");
  if (const auto directory = BlamedDirectory(walked, blame)) {
    PutLineText(cause, &at, BlamePrefix(who));
    PutLineText(cause, &at, "'");
    PutLineEscaped(cause, &at, *directory);
    PutLineText(cause, &at, "'");
    PutLineText(cause, &at, BlameSuffix(who));
    PutLineText(cause, &at, ": ");
  }
  PutLineText(cause, &at, RemedyText(who, walked.for_writing));
  CloseAllTextFiles();
  StopDetail detail;
  detail.name = ShownName();
  detail.cause = std::string_view(cause, at);
  StopWithError(ErrorNumberFor(failure), location, detail);
}

// The error stop for a failure about what `walked` found.
[[noreturn]] void Stop(Failure failure, Location location,
                       const WalkedName& walked) {
  if (BlameOf(failure, walked).who() != Blamed::kNobody) {
    StopForBlamedRefusal(failure, walked, location);
  }
  Stop(failure, location);
}

int ReadFromDescriptor(void* source, char* buffer, std::size_t size,
                       std::size_t* got) {
  return host::Read(*static_cast<int*>(source), buffer, size, got);
}

void CheckFree(int file_number, Location location) {
  if (file_number != kFileNumber) Stop(ErrorNumber::kBadFileNumber, location);
  if (g_file.use != FileNumberUse::kFree) {
    Stop(ErrorNumber::kFileAlreadyOpen, location);
  }
  // Whatever ends the run from here on closes the file first.
  host::SetProcessEndCleanup(CloseAllTextFiles);
}

void CheckOpen(int file_number, FileNumberUse use, Location location) {
  if (file_number != kFileNumber || g_file.use == FileNumberUse::kFree) {
    Stop(ErrorNumber::kBadFileNumber, location);
  }
  if (g_file.use != use) Stop(ErrorNumber::kBadFileMode, location);
}

// From here on a failure names the path as it was resolved, or where
// another user's link was followed the name as the command gave it (noted
// when the open began).
void NoteWalkedName(const WalkedName& walked) {
  if (!walked.link_owner) ShowName(walked.path);
}

// A drive letter names nothing on this host: the cause says what to give
// instead. The name is shown as it was given, since nothing was looked up,
// with the separator first typed in it throughout (the batch's own is
// joined with "\\").
[[noreturn]] void StopForDriveLetter(Failure failure, char letter,
                                     Location location) {
  CloseAllTextFiles();
  char* const shown = g_run_state.shown;
  char* const shown_end = shown + g_run_state.shown_length;
  auto separator = [](char c) { return IsSeparator(c); };
  if (const char* first = std::find_if(shown, shown_end, separator);
      first != shown_end) {
    std::replace_if(shown, shown_end, separator, char{*first});
  }
  const std::string cause =
      std::string(RefusalText(Refusal::kDriveLetter)) +
      "; give the Linux directory that the emulator mounts as " + letter + ':';
  StopDetail detail;
  detail.name = ShownName();
  detail.cause = cause;
  StopWithError(ErrorNumberFor(failure), location, detail);
}

// A directory on the way to the batch does not exist: the cause names it,
// or the link whose target it is in, and that nothing makes it. The walk
// is made again to tell which, and says so only where it listed the
// directory that should hold it (below one it may not search or list the
// lookup fails as it did, and behind another user's link with that
// refusal); where it finds otherwise now, the failure stands as it was.
[[noreturn]] void StopForMissingDirectory(Failure failure, const Text& ruled,
                                          Location location) {
  CloseAllTextFiles();
  WalkedName walked;
  MissingOnTheWay told;
  if (!WalkTellingMissing(ruled, &walked, true, &told) ||
      told.component.empty()) {
    Stop(failure, location);
  }
  char cause[kMaxCauseLine];
  std::size_t at = 0;
  auto put_quoted = [&](std::string_view text) {
    PutLineText(cause, &at, "'");
    PutLineEscaped(cause, &at, text.substr(0, kMaxNameShown));
    PutLineText(cause, &at, "'");
  };
  const std::size_t end = told.at + told.component.size();
  if (told.link_target.empty()) {
    // The path before it as resolved, then the component as the command
    // typed it (the rules only upper-cased it), as far as the name shown
    // holds it.
    std::string missing = walked.path;
    if (!missing.empty() && missing.back() != '/') missing.push_back('/');
    const std::string_view given(g_run_state.shown, g_run_state.shown_length);
    missing += end <= given.size()
                   ? given.substr(told.at, told.component.size())
                   : std::string_view(told.component);
    put_quoted(missing);
    PutLineText(cause, &at, " does not exist (ziri makes no directories)");
  } else {
    // The target up to the component, as the link spells it.
    PutLineText(cause, &at, "a symbolic link to ");
    put_quoted(told.link_target);
    PutLineText(cause, &at, ", which does not exist (");
    put_quoted(std::string_view(told.link_target).substr(0, end));
    PutLineText(cause, &at, " is missing)");
  }
  StopDetail detail;
  detail.name = ShownName();
  detail.cause = std::string_view(cause, at);
  StopWithError(ErrorNumberFor(failure), location, detail);
}

// Walks `ruled` and notes the walked name.
void WalkOrStop(const Text& ruled, WalkedName* walked, bool for_writing,
                Location location) {
  g_run_state.shown_looked_up = true;
  if (Failure failure =
          WalkDosName(ruled, walked, for_writing, &g_run_state.listing)) {
    if (failure.refusal() == Refusal::kDriveLetter) {
      g_run_state.shown_looked_up = false;
      StopForDriveLetter(failure, ruled[0], location);
    }
    if (walked->for_writing && failure.err() == ENOENT) {
      StopForMissingDirectory(failure, ruled, location);
    }
    Stop(failure, location, *walked);
  }
  NoteWalkedName(*walked);
}

// The file to read is missing in the current directory: shown as `name`
// and the directory searched, the question an event script asks.
void ShowMissingInCurrentDirectory(std::string_view name) {
  std::string directory;
  if (host::CurrentDirectoryPath(&directory) != 0) {
    directory = "the current directory";
  }
  ShowName(std::string(name) + " in " + directory);  // Cut as names are.
}

// Opens a disk file for writing: the walk to the target, the plan, then
// the way it is written. A target gone since the walk found it is looked up
// again and planned once more; gone a second time, it changed.
void OpenDiskFileForWriting(const Text& ruled, Location location) {
  Output& out = g_run_state.output.emplace();
  WalkedName& target = out.target();
  WalkOrStop(ruled, &target, true, location);
  g_file.use = FileNumberUse::kWriting;
  for (int attempt = 0;; ++attempt) {
    WritePlan plan;
    Failure failure = PlanWrite(target, &plan);
    if (!failure) failure = out.Open(plan);
    if (!failure) {
      if (plan.other_names > 0 && out.way() == WriteWay::kReplace) {
        g_file.names = plan.other_names + 1;
      }
      return;
    }
    if (failure.refusal() != Refusal::kGone) Stop(failure, location, target);
    if (attempt > 0) Stop(Failure::Of(Refusal::kChanged), location);
    if (Failure again = WalkLastAgain(ruled, &target, &g_run_state.listing)) {
      Stop(again, location, target);
    }
    NoteWalkedName(target);
  }
}

void OpenDiskFileForReading(const Text& name, const Text& ruled,
                            Location location) {
  WalkedName walked;
  WalkOrStop(ruled, &walked, false, location);
  if (Failure failure = CheckMayRead(walked)) {
    if (failure.err() == ENOENT && !walked.link_owner &&
        walked.dirfd() == host::kCurrentDirectory) {
      ShowMissingInCurrentDirectory(name);
    }
    Stop(failure, location, walked);
  }
  Result<host::UniqueFd> opened = OpenJudged(walked, Access::kRead);
  if (!opened.ok()) Stop(opened.failure(), location, walked);
  g_file.read_fd = opened.Take().Release();
  g_file.use = FileNumberUse::kReading;
}

void OpenForReadingImpl(int file_number, const Text& name, Location location) {
  CheckFree(file_number, location);
  ShowName(name);
  // Nothing is written until the line is read, and a call may wait for
  // ever (a lease, a FIFO whose writer is silent): Ctrl+C ends the run.
  host::BeginBreakEndsRun(kExitBreak);
  ActOnBreakRequest();
  Text ruled;
  if (Failure failure = ApplyFileNameRules(name, &ruled)) {
    Stop(failure, location);
  }
  switch (DeviceOf(ruled)) {
    case Device::kNone:
      OpenDiskFileForReading(name, ruled, location);
      break;
    case Device::kKeyboard:
      g_file.device = Device::kKeyboard;
      g_file.read_fd = kStandardInput;
      g_file.use = FileNumberUse::kReading;
      break;
    case Device::kSerial:
      Stop(ErrorNumber::kDeviceNotSupported, location);
    default:
      Stop(ErrorNumber::kBadFileMode, location);
  }
  g_run_state.reader.emplace(ReadFromDescriptor, &g_file.read_fd);
}

void OpenForWritingImpl(int file_number, const Text& name, Location location) {
  CheckFree(file_number, location);
  ShowName(name);
  Text ruled;
  if (Failure failure = ApplyFileNameRules(name, &ruled)) {
    Stop(failure, location);
  }
  Device device = DeviceOf(ruled);
  switch (device) {
    case Device::kNone:
      OpenDiskFileForWriting(ruled, location);
      return;
    case Device::kKeyboard:
      Stop(ErrorNumber::kBadFileMode, location);
    case Device::kSerial:
      Stop(ErrorNumber::kDeviceNotSupported, location);
    default:
      g_file.device = device;
      g_file.use = FileNumberUse::kWriting;
      return;
  }
}

Text ReadTextLineImpl(int file_number, Location location) {
  CheckOpen(file_number, FileNumberUse::kReading, location);
  Text line;
  int err = 0;
  switch (g_run_state.reader->ReadLine(line, &err)) {
    case LineRead::kLine:
      break;
    case LineRead::kPastEnd:
      Stop(ErrorNumber::kInputPastEnd, location);
    case LineRead::kTooLong:
      StopForTooLongText(location, ShownName());
    case LineRead::kFailed:
      Stop(Failure::OfErrno(err, Call::kRead), location);
  }
  host::EndBreakEndsRun();
  return line;
}

// The descriptor that the output device or file writes to.
int OutputDescriptor() {
  switch (g_file.device) {
    case Device::kScreen:
      return 2;
    case Device::kConsole:
      return 1;
    default:
      return g_run_state.output->fd();
  }
}

// The batch replaced had other names, which anyone may have made: they
// keep the old bytes, and the user is told so.
void WarnOfOtherNames() {
  char line[kMaxCauseLine];
  std::size_t length = FormatOtherNamesWarning(
      g_run_state.output->target().name, g_file.names, line);
  host::WriteStandardErrorDiscardingStatus(std::string_view(line, length));
}

// Closes the file read. The number is free again whatever the close says.
void CloseFileRead(Location location) {
  host::EndBreakEndsRun();
  const bool keyboard = g_file.device == Device::kKeyboard;
  const int fd = g_file.read_fd;
  Forget();
  if (keyboard) return;
  if (int err = host::Close(fd); err != 0) {
    Stop(Failure::OfErrno(err, Call::kClose), location);
  }
}

// Puts the disk file written in place of its target (a device has nothing
// to put), then frees the number.
void CloseFileWritten(Location location) {
  if (g_file.device == Device::kNone) {
    if (Failure failure = g_run_state.output->Commit()) Stop(failure, location);
    if (g_file.names > 0) WarnOfOtherNames();
  }
  Forget();
}

void CloseTextFileImpl(int file_number, Location location) {
  if (file_number != kFileNumber || g_file.use == FileNumberUse::kFree) return;
  if (g_file.use == FileNumberUse::kReading) {
    CloseFileRead(location);
  } else {
    CloseFileWritten(location);
  }
  // The file is done with: a later failure is about something else.
  g_run_state.shown_length = 0;
}

// The lines to write as pieces, each line's text and then its line end, in
// the form a gathering write takes them, each with the step that writes it.
// `bytes[i]` is what is left to write of piece i.
struct Pieces {
  iovec bytes[2 * kMaxLinesAtOnce];
  Location step[2 * kMaxLinesAtOnce];
  std::size_t count;
  std::size_t left;  // Bytes, of all the pieces.
};

// Sets `pieces` to the `count` lines, each text followed by its line end (CR
// LF; LF on the screen).
void PutPieces(const std::string_view* lines, const LineSteps* steps,
               std::size_t count, Pieces* pieces) {
  const std::string_view line_end = g_file.device == Device::kScreen
                                        ? std::string_view("\n")
                                        : std::string_view("\r\n");
  pieces->count = 2 * count;
  pieces->left = count * line_end.size();
  for (std::size_t i = 0; i < count; ++i) {
    pieces->bytes[2 * i] = {const_cast<char*>(lines[i].data()),
                            lines[i].size()};
    pieces->step[2 * i] = steps[i].text;
    pieces->bytes[2 * i + 1] = {const_cast<char*>(line_end.data()),
                                line_end.size()};
    pieces->step[2 * i + 1] = steps[i].end;
    pieces->left += lines[i].size();
  }
}

// Moves `*first` past every piece already whole (an empty text is whole from
// the start).
void PassWholePieces(const Pieces& pieces, std::size_t* first) {
  while (*first < pieces.count && pieces.bytes[*first].iov_len == 0) ++*first;
}

// Writes the pieces in gathering writes while the file takes them, each
// going on from the first byte not yet written; true when all is written. A
// failed call gives false, with `*first` at the piece that holds the first
// byte not written. A file that takes nothing is full: the run stops at that
// piece's step, as the next call would only repeat it.
bool WriteGathered(int fd, Pieces* pieces, std::size_t* first) {
  PassWholePieces(*pieces, first);
  while (*first < pieces->count) {
    std::size_t wrote = 0;
    int err =
        host::WriteVector(fd, pieces->bytes + *first,
                          static_cast<int>(pieces->count - *first), &wrote);
    if (err == EINTR) continue;
    if (err != 0) return false;
    pieces->left -= wrote;
    if (pieces->left == 0) return true;
    if (wrote == 0) {
      Stop(Failure::OfErrno(ENOSPC, Call::kWrite), pieces->step[*first]);
    }
    while (wrote > 0) {
      iovec& piece = pieces->bytes[*first];
      const std::size_t taken = std::min(wrote, piece.iov_len);
      piece.iov_base = static_cast<char*>(piece.iov_base) + taken;
      piece.iov_len -= taken;
      wrote -= taken;
      PassWholePieces(*pieces, first);
    }
  }
  return true;
}

// Writes the pieces from `first` on one at a time, so that a failure stops
// the run at the step of the piece whose write fails.
void WritePieceByPiece(int fd, const Pieces& pieces, std::size_t first) {
  for (; first < pieces.count; ++first) {
    const iovec& piece = pieces.bytes[first];
    if (int err = host::WriteAll(
            fd, std::string_view(static_cast<const char*>(piece.iov_base),
                                 piece.iov_len));
        err != 0) {
      Stop(Failure::OfErrno(err, Call::kWrite), pieces.step[first]);
    }
  }
}

void WriteTextLinesImpl(int file_number, const std::string_view* lines,
                        const LineSteps* steps, std::size_t count) {
  CheckOpen(file_number, FileNumberUse::kWriting, steps[0].text);
  if (count > kMaxLinesAtOnce) Stop(ErrorNumber::kInternalError, steps[0].text);
  if (g_file.device == Device::kNull) return;
  if (g_file.device == Device::kPrinter) {
    Stop(ErrorNumber::kDeviceNotSupported, steps[0].text);
  }
  Pieces pieces;
  PutPieces(lines, steps, count, &pieces);
  const int fd = OutputDescriptor();
  std::size_t first = 0;
  if (WriteGathered(fd, &pieces, &first)) return;
  WritePieceByPiece(fd, pieces, first);
}

}  // namespace

// The public operations below run under GuardMemory, so that lack of memory
// anywhere in them is error 7 at the caller's step, about the name shown
// then; all but CloseAllTextFiles, the last, which has no step.

void OpenForReading(int file_number, const Text& name, Location location) {
  GuardMemory(
      location, [&] { OpenForReadingImpl(file_number, name, location); },
      ShownName);
}

void OpenForWriting(int file_number, const Text& name, Location location) {
  GuardMemory(
      location, [&] { OpenForWritingImpl(file_number, name, location); },
      ShownName);
}

Text ReadTextLine(int file_number, Location location) {
  return GuardMemory(
      location, [&] { return ReadTextLineImpl(file_number, location); },
      ShownName);
}

void CloseTextFile(int file_number, Location location) {
  GuardMemory(
      location, [&] { CloseTextFileImpl(file_number, location); }, ShownName);
}

void WriteTextLine(int file_number, std::string_view text, LineSteps steps) {
  WriteTextLines(file_number, &text, &steps, 1);
}

void WriteTextLines(int file_number, const std::string_view* lines,
                    const LineSteps* steps, std::size_t count) {
  if (count == 0) return;
  GuardMemory(
      steps[0].text,
      [&] { WriteTextLinesImpl(file_number, lines, steps, count); }, ShownName);
}

void ExpectWalkOf(std::string_view name, Location location) {
  GuardMemory(
      location, [&] { ziri::ExpectWalkOf(name, &g_run_state.listing); },
      ShownName);
}

// Not under GuardMemory: it allocates nothing, and it ends a run, which a
// failure to close does not stop.
void CloseAllTextFiles() {
  host::EndBreakEndsRun();
  if (g_file.use == FileNumberUse::kFree) return;
  if (g_file.use == FileNumberUse::kReading) {
    if (g_file.device != Device::kKeyboard && g_file.read_fd >= 0) {
      host::CloseDiscardingStatus(g_file.read_fd);
    }
  } else if (g_run_state.output) {
    g_run_state.output->Abandon();
  }
  Forget();
}

}  // namespace ziri
