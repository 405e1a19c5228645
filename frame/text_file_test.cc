// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "frame/run_end.h"
#include "host/fs.h"
#include "host/signals.h"
#include "tests/support/call_log.h"
#include "tests/support/in_process.h"

namespace ziri {
namespace {

constexpr Location kOpen = Location::kImHandoffOpen;
const std::string kOpenStep = "IM: opening the hand-off file";
const std::string kBatchStep = "opening the launch batch for writing";
const std::string kWrongWay = "a device that cannot be used this way";
const std::string kNoDevice = "a device this host does not have";
constexpr Location kRead = Location::kImHandoffRead;
constexpr Location kClose = Location::kImHandoffClose;
constexpr LineSteps kLine = {Location::kBatchLine2Text,
                             Location::kBatchLine2End};

// What the cause of a refused batch goes on with where others may write
// `directory`: that directory, and what to do about it.
std::string OthersMayWrite(const std::string& directory) {
  return "; others may write '" + directory +
         "': let only its owner write there, or give an OUTDIR only you "
         "write";
}

// Sets the umask for its lifetime, where one is given.
class ScopedUmask {
 public:
  explicit ScopedUmask(std::optional<mode_t> mask)
      : old_(mask ? std::optional(umask(*mask)) : std::nullopt) {}
  ~ScopedUmask() {
    if (old_) umask(*old_);
  }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  std::optional<mode_t> old_;
};

class TextFileTest : public ::testing::Test {
 protected:
  TextFileTest() : cwd_(dir_.path()) {}
  ~TextFileTest() override { CloseAllTextFiles(); }

  // Reads lines until the run ends; returns them and the ending.
  std::pair<std::vector<std::string>, testing::RunOutcome> ReadAll(
      const std::string& bytes) {
    WriteFile(dir_ / "IN.TXT", bytes);
    std::vector<std::string> lines;
    auto outcome = CaptureRun([&] {
      OpenForReading(kFileNumber, "in.txt", kOpen);
      for (;;) lines.push_back(ReadTextLine(kFileNumber, kRead));
    });
    return {lines, outcome};
  }

  // Writes `lines` to `name` and closes it, under `mask` where given;
  // returns the ending. The umask holds only while the program runs:
  // GoogleTest's capture file, made before, stays readable to its owner.
  testing::RunOutcome WriteAll(const std::string& name,
                               const std::vector<std::string>& lines,
                               std::optional<mode_t> mask = std::nullopt) {
    return CaptureRun([&] {
      ScopedUmask scoped(mask);
      OpenForWriting(kFileNumber, name, Location::kBatchOpen);
      for (const auto& line : lines) WriteTextLine(kFileNumber, line, kLine);
      CloseTextFile(kFileNumber, Location::kBatchClose);
      EndRun();
    });
  }

  TempDir dir_;
  ScopedWorkingDirectory cwd_;
};

TEST_F(TextFileTest, ReaderLineRules) {
  struct {
    std::string bytes;
    std::vector<std::string> lines;  // Read before error 62 ends the file.
  } cases[] = {
      {"abc\r\ndef\r\n", {"abc", "def"}},
      {"abc\ndef\n", {"abc", "def"}},
      {"abc\r\n\ndef", {"abc", "", "def"}},  // Only one LF goes with the CR.
      {"abc\n\rdef", {"abc", "", "def"}},    // LF CR is two line ends.
      {"\nabc", {"", "abc"}},
      {"abc\n", {"abc"}},
      {"abc\rdef", {"abc", "def"}},
      {"abc\x1A"
       "def\r\n",
       {"abc"}},
      {"abc", {"abc"}},
      {"\r\nabc", {"", "abc"}},
      {"\r\n\r\n", {"", ""}},
      {"\r", {""}},
      {std::string("a\0b\x80\xFF \t \r\n", 10),
       {std::string("a\0b\x80\xFF \t ", 8)}},
      // Line ends inside a whole eight-byte word past the first one, after
      // control bytes that end nothing and bytes from 0x80 up.
      {"abcdefgh\tijklmno\rpqrstuvw", {"abcdefgh\tijklmno", "pqrstuvw"}},
      {"\x01\x19\x1B\x7F\x80\xFF\t\x1B\xFEzyxwvut\nqrstuvwx",
       {"\x01\x19\x1B\x7F\x80\xFF\t\x1B\xFEzyxwvut", "qrstuvwx"}},
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x1A"
       "abcdefgh",
       {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto [lines, outcome] = ReadAll(c.bytes);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(outcome.status, 62);
    EXPECT_EQ(outcome.console,
              Report(62, 203, "IM: reading the hand-off line (IN.TXT): empty"));
  }
}

TEST_F(TextFileTest, EmptyFileOrLeadingCtrlZIsInputPastEnd) {
  for (std::string bytes : {"", "\x1A", "\x1A\r\nabc"}) {
    auto [lines, outcome] = ReadAll(bytes);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(outcome.status, 62);
  }
}

TEST_F(TextFileTest, LinesUpTo32750Bytes) {
  std::string longest(32750, 'x');
  auto [lines, outcome] = ReadAll(longest + "\r\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], longest);
  auto [too_long, stop] = ReadAll(longest + "y\r\n");
  EXPECT_TRUE(too_long.empty());
  EXPECT_EQ(stop.status, 15);
  EXPECT_EQ(stop.console, Report(15, 203,
                                 "IM: reading the hand-off line (IN.TXT): "
                                 "longer than 32,750 bytes"));
  // Across read-ahead boundaries, with the CR LF split over two reads.
  auto [split, end] = ReadAll(std::string(32768, '\r') + "\nq");
  EXPECT_EQ(split.size(), 32769u);
  EXPECT_EQ(split[32767], "");
  EXPECT_EQ(split.back(), "q");
}

TEST_F(TextFileTest, AMissingFileInACurrentDirectoryWithoutAPath) {
  // A current directory deeper than a path can tell (getcwd takes 4,096
  // bytes): the directory searched is named in words.
  ScopedWorkingDirectory cwd(dir_.path());
  const std::string level(250, 'd');
  int depth = 0;
  for (; depth < 20; ++depth) {
    ASSERT_EQ(mkdir(level.c_str(), 0755), 0);
    ASSERT_EQ(chdir(level.c_str()), 0);
  }
  auto outcome =
      CaptureRun([&] { OpenForReading(kFileNumber, "dobbs1.bat", kOpen); });
  for (; depth > 0; --depth) {
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(level.c_str()), 0);
  }
  EXPECT_EQ(outcome.console,
            Report(53, 202,
                   kOpenStep + " (dobbs1.bat in the current directory): " +
                       strerror(ENOENT)));
}

TEST_F(TextFileTest, ReadingFailures) {
  mkdir((dir_ / "SUB").c_str(), 0755);
  struct {
    std::string name;
    std::string console;
  } cases[] = {
      // Missing: the name as given and the directory searched.
      {"missing.txt", Report(53, 202,
                             kOpenStep + " (missing.txt in " + dir_.path() +
                                 "): " + strerror(ENOENT))},
      // Missing in a directory of the name's own: the path found, which
      // tells the directory.
      {"sub\\x.txt",
       Report(53, 202, kOpenStep + " (SUB/X.TXT): " + strerror(ENOENT))},
      {"sub\\..\\x.txt",
       Report(53, 202, kOpenStep + " (SUB/../X.TXT): " + strerror(ENOENT))},
      // Looked up on this host: "/" between the components.
      {"nodir\\x.txt",
       Report(76, 202, kOpenStep + " (nodir/x.txt): " + strerror(ENOENT))},
      {"sub", Report(75, 202, kOpenStep + " (SUB): is a directory")},
      // Refused before any lookup: as composed, and what to give instead.
      {"c:\\x.txt", Report(68, 202,
                           kOpenStep + " (c:\\x.txt): a drive letter; give " +
                               "the Linux directory that the emulator mounts "
                               "as C:")},
      {"x*.txt", Report(64, 202, kOpenStep + " (x*.txt): a name with * or ?")},
      {"", Report(64, 202, kOpenStep + ": an empty name")},
      {"NULL:", Report(54, 202, kOpenStep + " (NULL:): " + kWrongWay)},
      {"SCRN:", Report(54, 202, kOpenStep + " (SCRN:): " + kWrongWay)},
      {"cons:", Report(54, 202, kOpenStep + " (cons:): " + kWrongWay)},
      {"LPT2:", Report(54, 202, kOpenStep + " (LPT2:): " + kWrongWay)},
      {"COM1:", Report(244, 202, kOpenStep + " (COM1:): " + kNoDevice)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome =
        CaptureRun([&] { OpenForReading(kFileNumber, c.name, kOpen); });
    EXPECT_EQ(outcome.console, c.console);
  }
}

TEST_F(TextFileTest, CtrlCBeforeTheHandoffFileIsOpenedEndsTheRun) {
  // Pressed while the run started up: nothing of the file is read.
  WriteFile(dir_ / "IN.TXT", "abc\r\n");
  std::string line = "not read";
  host::RequestBreakForTesting();
  auto outcome = CaptureRun([&] {
    OpenForReading(kFileNumber, "in.txt", kOpen);
    line = ReadTextLine(kFileNumber, kRead);
  });
  EXPECT_EQ(outcome.status, kExitBreak);
  EXPECT_EQ(outcome.console, "");
  EXPECT_EQ(line, "not read");
}

TEST_F(TextFileTest, FileNumberRules) {
  WriteFile(dir_ / "IN.TXT", "abc");
  EXPECT_EQ(CaptureRun([] { OpenForReading(2, "in.txt", kOpen); }).status, 52);
  EXPECT_EQ(CaptureRun([] { ReadTextLine(kFileNumber, kRead); }).status, 52);
  EXPECT_EQ(CaptureRun([] {
              OpenForReading(kFileNumber, "in.txt", kOpen);
              OpenForReading(kFileNumber, "in.txt", kOpen);
            }).status,
            55);
  EXPECT_EQ(CaptureRun([] {
              OpenForReading(kFileNumber, "in.txt", kOpen);
              WriteTextLine(kFileNumber, "x", kLine);
            }).status,
            54);
  // Closing a number that is not open does nothing.
  EXPECT_EQ(CaptureRun([] { CloseTextFile(kFileNumber, kClose); }).status,
            testing::kDidNotEnd);
}

TEST_F(TextFileTest, WriterBytes) {
  EXPECT_EQ(WriteAll("out.txt", {"A", ""}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "OUT.TXT"), "A\r\n\r\n");
  // An existing longer file is replaced whole.
  WriteFile(dir_ / "OLD.TXT", std::string(10000, 'o'));
  EXPECT_EQ(WriteAll("old.txt", {"B"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "OLD.TXT"), "B\r\n");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"OLD.TXT", "OUT.TXT"}));
}

TEST_F(TextFileTest, ReplacementKeepsModeLinkAndNoTemporary) {
  WriteFile(dir_ / "real.txt", "old");
  chmod((dir_ / "real.txt").c_str(), 0640);
  symlink("real.txt", (dir_ / "LINK.TXT").c_str());
  EXPECT_EQ(WriteAll("link.txt", {"new"}).status, 0);
  struct stat st;
  ASSERT_EQ(lstat((dir_ / "LINK.TXT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat((dir_ / "real.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(dir_ / "real.txt"), "new\r\n");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"LINK.TXT", "real.txt"}));
}

// The permission bits of `path`, setuid, setgid and sticky included.
unsigned ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What `path` holds, read by its owner, who may have to give itself the
// read bit first (root needs none); its mode is as it was afterwards.
std::optional<std::string> ReadAsOwner(const std::string& path) {
  const unsigned mode = ModeOf(path);
  chmod(path.c_str(), mode | 0400);
  std::optional<std::string> bytes = ReadFile(path);
  chmod(path.c_str(), mode);
  return bytes;
}

TEST_F(TextFileTest, NewFileTakesTheUmaskAndStaysWritable) {
  struct {
    mode_t umask;
    unsigned mode;
  } cases[] = {
      {022, 0644}, {027, 0640}, {077, 0600}, {0277, 0600}, {0777, 0200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    EXPECT_EQ(WriteAll("new.txt", {"x"}, c.umask).status, 0);
    // Written again: the first run must not have made it read-only.
    EXPECT_EQ(WriteAll("new.txt", {"y"}, c.umask).status, 0);
    EXPECT_EQ(ModeOf(dir_ / "NEW.TXT"), c.mode);
    EXPECT_EQ(ReadAsOwner(dir_ / "NEW.TXT"), "y\r\n");
    std::remove((dir_ / "NEW.TXT").c_str());
  }
}

TEST_F(TextFileTest, ReplacementKeepsThePermissionBitsOnly) {
  // A launch batch is never set-user-ID, set-group-ID or sticky.
  for (unsigned mode : {0200u, 04755u, 02755u, 01644u, 06711u}) {
    SCOPED_TRACE(mode);
    WriteFile(dir_ / "OUT.TXT", "old");
    chmod((dir_ / "OUT.TXT").c_str(), mode);
    EXPECT_EQ(WriteAll("out.txt", {"new"}).status, 0);
    EXPECT_EQ(ModeOf(dir_ / "OUT.TXT"), mode & 0777);
    EXPECT_EQ(ReadAsOwner(dir_ / "OUT.TXT"), "new\r\n");
  }
}

TEST_F(TextFileTest, ReadOnlyMeansNoWriteBitAtAll) {
  // 0464 is writable by its group, so it is no read-only batch; but only
  // root, not its owner, may open it for writing.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to write a file 0464";
  WriteFile(dir_ / "OUT.TXT", "old");
  chmod((dir_ / "OUT.TXT").c_str(), 0464);
  EXPECT_EQ(WriteAll("out.txt", {"new"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "OUT.TXT"), "new\r\n");
  EXPECT_EQ(ModeOf(dir_ / "OUT.TXT"), 0464u);
}

TEST_F(TextFileTest, OpeningForWritingFailsBeforeTouchingAnything) {
  WriteFile(dir_ / "RO.TXT", "keep");
  chmod((dir_ / "RO.TXT").c_str(), 0444);
  mkdir((dir_ / "DIR.TXT").c_str(), 0755);
  struct {
    std::string name;
    std::string console;
  } cases[] = {
      {"ro.txt",
       Report(75, 602,
              kBatchStep + " (RO.TXT): read-only; in '.': give it a write "
                           "bit, or give another OUTDIR")},
      {"dir.txt", Report(75, 602, kBatchStep + " (DIR.TXT): is a directory")},
      {"nodir\\x.txt",
       Report(76, 602,
              kBatchStep +
                  " (nodir/x.txt): 'nodir' does not exist (ziri makes no "
                  "directories)")},
      {"c:x.txt", Report(68, 602,
                         kBatchStep + " (c:x.txt): a drive letter; give the " +
                             "Linux directory that the emulator mounts as C:")},
      {"x?.txt", Report(64, 602, kBatchStep + " (x?.txt): a name with * or ?")},
      {"KYBD:", Report(54, 602, kBatchStep + " (KYBD:): " + kWrongWay)},
      {"COM3:\\ZIRI.BAT",
       Report(244, 602, kBatchStep + " (COM3:\\ZIRI.BAT): " + kNoDevice)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteAll(c.name, {"new"}).console, c.console);
  }
  EXPECT_EQ(ReadFile(dir_ / "RO.TXT"), "keep");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"DIR.TXT", "RO.TXT"}));
}

TEST_F(TextFileTest, ABatchGoneSinceTheWalkIsLookedUpOnceMore) {
  // The access check finds the batch gone (ENOENT) this many times: once,
  // it is walked and planned again and written; twice, it changed.
  struct {
    int gone;
    int status;
    std::string console;
    std::string left;
  } cases[] = {
      {1, 0, "", "new\r\n"},
      {2, 75,
       Report(
           75, 602,
           kBatchStep + " (OUT.TXT): changed between the check and the open"),
       "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gone);
    WriteFile(dir_ / "OUT.TXT", "old");
    testing::CallLog log;
    log.Fail("faccessat", ENOENT, c.gone);
    const testing::RunOutcome outcome = WriteAll("out.txt", {"new"});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.console, c.console);
    EXPECT_EQ(ReadFile(dir_ / "OUT.TXT"), c.left);
    EXPECT_EQ(log.Count("faccessat"), c.gone + (c.status == 0 ? 1 : 0));
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"OUT.TXT"}));
  }
}

TEST_F(TextFileTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  WriteFile(dir_ / "OUT.TXT", "old contents");
  auto outcome = CaptureRun([] {
    OpenForWriting(kFileNumber, "out.txt", Location::kBatchOpen);
    WriteTextLine(kFileNumber, "half", kLine);
    StopWithError(ErrorNumber::kDiskFull, Location::kBatchLine3Text);
  });
  EXPECT_EQ(outcome.status, 61);
  EXPECT_EQ(ReadFile(dir_ / "OUT.TXT"), "old contents");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"OUT.TXT"}));
}

// Refuses the unnamed file, as a file system without O_TMPFILE does, and
// lets another run take the first hidden name just before this one does.
std::string g_taken_name;
int OpenWithoutUnnamedFiles(int dirfd, const char* path, int flags,
                            unsigned mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  if ((flags & O_EXCL) != 0 && g_taken_name.empty()) {
    g_taken_name = path;
    int fd = openat(dirfd, path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, "someone else's", 14) != 14) return -1;
    close(fd);
  }
  return openat(dirfd, path, flags, static_cast<mode_t>(mode));
}

TEST_F(TextFileTest, WithoutUnnamedFilesAHiddenNamedFileIsUsed) {
  host::SystemCalls saved = host::SystemCallsForTesting();
  host::SystemCallsForTesting().openat = OpenWithoutUnnamedFiles;
  g_taken_name.clear();
  WriteFile(dir_ / "OUT.TXT", "old");
  auto outcome = WriteAll("out.txt", {"new"});
  host::SystemCallsForTesting() = saved;
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_EQ(ReadFile(dir_ / "OUT.TXT"), "new\r\n");
  // The name another run took is left to it; ours was another.
  ASSERT_TRUE(g_taken_name.starts_with(".ziri-")) << g_taken_name;
  EXPECT_EQ(ReadFile(dir_ / g_taken_name), "someone else's");
  EXPECT_EQ(dir_.Entries(),
            (std::vector<std::string>{g_taken_name, "OUT.TXT"}));
}

// The system calls of the tests below: the unnamed file refused with
// `unnamed_errno` (0: made as usual), every hidden name taken, the owner
// refused; each write and gathering write notes whether SIGTERM was held
// off, and gathering writes fail where `writev_errno` says.
struct FakeCalls {
  int unnamed_errno = 0;
  bool every_name_taken = false;
  bool owner_refused = false;
  int writev_errno = 0;
  int writes = 0;
  int writes_with_signals_free = 0;
};
FakeCalls g_fake;

int OpenAsFaked(int dirfd, const char* path, int flags, unsigned mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE && g_fake.unnamed_errno != 0) {
    errno = g_fake.unnamed_errno;
    return -1;
  }
  if ((flags & O_EXCL) != 0 && g_fake.every_name_taken &&
      std::string_view(path).starts_with(".ziri-")) {
    errno = EEXIST;
    return -1;
  }
  return openat(dirfd, path, flags, static_cast<mode_t>(mode));
}

int FchownAsFaked(int fd, uid_t uid, gid_t gid) {
  if (g_fake.owner_refused) {
    errno = EPERM;
    return -1;
  }
  return fchown(fd, uid, gid);
}

void NoteSignalsHeld() {
  ++g_fake.writes;
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  if (!sigismember(&now, SIGTERM)) ++g_fake.writes_with_signals_free;
}

ssize_t WriteAsFaked(int fd, const void* bytes, std::size_t size) {
  NoteSignalsHeld();
  return write(fd, bytes, size);
}

ssize_t WritevAsFaked(int fd, const iovec* pieces, int count) {
  NoteSignalsHeld();
  if (g_fake.writev_errno != 0) {
    errno = g_fake.writev_errno;
    return -1;
  }
  return writev(fd, pieces, count);
}

// Puts the fake calls in place for its lifetime, as `fake` says.
class ScopedFakeCalls {
 public:
  explicit ScopedFakeCalls(const FakeCalls& fake)
      : saved_(host::SystemCallsForTesting()) {
    g_fake = fake;
    host::SystemCalls& calls = host::SystemCallsForTesting();
    calls.openat = OpenAsFaked;
    calls.fchown = FchownAsFaked;
    calls.write = WriteAsFaked;
    calls.writev = WritevAsFaked;
  }
  ~ScopedFakeCalls() { host::SystemCallsForTesting() = saved_; }
  ScopedFakeCalls(const ScopedFakeCalls&) = delete;
  ScopedFakeCalls& operator=(const ScopedFakeCalls&) = delete;

 private:
  host::SystemCalls saved_;
};

unsigned long InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(TextFileTest, WhereTheDirectoryTakesNoNewFileTheOldIsWrittenInPlace) {
  // A directory where no new entry may be made answers O_TMPFILE with
  // EACCES, or with EPERM (append-only, or a security module's refusal):
  // the batch, ours to trust, is written where it is.
  for (int err : {EACCES, EPERM}) {
    SCOPED_TRACE(strerror(err));
    WriteFile(dir_ / "OUT.TXT", "old contents");
    chmod((dir_ / "OUT.TXT").c_str(), 0640);
    const unsigned long inode = InodeOf(dir_ / "OUT.TXT");
    testing::RunOutcome outcome;
    {
      ScopedFakeCalls fake({.unnamed_errno = err});
      outcome = WriteAll("out.txt", {"new"});
    }
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_EQ(ReadFile(dir_ / "OUT.TXT"), "new\r\n");
    EXPECT_EQ(InodeOf(dir_ / "OUT.TXT"), inode);
    EXPECT_EQ(ModeOf(dir_ / "OUT.TXT"), 0640u);
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"OUT.TXT"}));
  }
}

TEST_F(TextFileTest, WithoutUnnamedFilesTheNewFileEndsWithItsOwnMode) {
  // The hidden named file is made 0600 and gets its mode at the close: the
  // umask's for a new file, the old one's for a replacement.
  struct {
    std::string old_mode;  // Empty: no old file.
    mode_t umask;
    unsigned mode;
  } const cases[] = {
      {"", 022, 0644},
      {"", 027, 0640},
      {"0604", 077, 0604},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_mode + " umask " + std::to_string(c.umask));
    if (!c.old_mode.empty()) {
      WriteFile(dir_ / "OUT.TXT", "old");
      chmod((dir_ / "OUT.TXT").c_str(), std::stoul(c.old_mode, nullptr, 8));
    }
    const mode_t mask = umask(c.umask);
    testing::RunOutcome outcome;
    {
      ScopedFakeCalls fake({.unnamed_errno = EOPNOTSUPP});
      outcome = WriteAll("out.txt", {"new"});
    }
    umask(mask);
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_EQ(ModeOf(dir_ / "OUT.TXT"), c.mode);
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"OUT.TXT"}));
    std::remove((dir_ / "OUT.TXT").c_str());
  }
}

TEST_F(TextFileTest, EveryHiddenNameTakenIsToldSo) {
  WriteFile(dir_ / "OUT.TXT", "old");
  testing::RunOutcome outcome;
  {
    ScopedFakeCalls fake(
        {.unnamed_errno = EOPNOTSUPP, .every_name_taken = true});
    outcome = WriteAll("out.txt", {"new"});
  }
  EXPECT_EQ(outcome.console,
            Report(outcome.status, 602,
                   kBatchStep + " (OUT.TXT): no free hidden name"));
  EXPECT_NE(outcome.status, 0);
  EXPECT_EQ(ReadFile(dir_ / "OUT.TXT"), "old");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"OUT.TXT"}));
}

TEST_F(TextFileTest, WhereTheOwnerCannotBeSetBackNoHiddenFileStays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another";
  // Another user's batch in our directory lends the new one its owner; the
  // system refuses it, and the batch is written in place instead.
  WriteFile(dir_ / "OUT.TXT", "old contents");
  chown((dir_ / "OUT.TXT").c_str(), 60001, 60001);
  const unsigned long inode = InodeOf(dir_ / "OUT.TXT");
  testing::RunOutcome outcome;
  {
    ScopedFakeCalls fake({.unnamed_errno = EOPNOTSUPP, .owner_refused = true});
    outcome = WriteAll("out.txt", {"new"});
  }
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  EXPECT_EQ(ReadFile(dir_ / "OUT.TXT"), "new\r\n");
  EXPECT_EQ(InodeOf(dir_ / "OUT.TXT"), inode);
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"OUT.TXT"}));
}

TEST_F(TextFileTest, ALockThatAnotherHoldsIsToldSo) {
  WriteFile(dir_ / "OUT.TXT", "old contents");
  link((dir_ / "OUT.TXT").c_str(), (dir_ / "other").c_str());
  // A lock on another open file of it, as another process would hold.
  const int held = open((dir_ / "other").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  auto outcome = WriteAll("out.txt", {"new"});
  close(held);
  EXPECT_EQ(
      outcome.console,
      Report(70, 602, kBatchStep + " (OUT.TXT): locked by another process"));
  EXPECT_EQ(ReadFile(dir_ / "other"), "old contents");
}

TEST_F(TextFileTest, AnInPlaceFileIsWrittenWithTheSignalsHeldOff) {
  // One gathering write, and piece by piece where it fails: a signal that
  // ends the run meanwhile would leave part of the batch under every name.
  for (int writev_errno : {0, EIO}) {
    SCOPED_TRACE(writev_errno);
    WriteFile(dir_ / "OUT.TXT", "old contents");
    link((dir_ / "OUT.TXT").c_str(), (dir_ / "other").c_str());
    testing::RunOutcome outcome;
    FakeCalls seen;
    {
      ScopedFakeCalls fake({.writev_errno = writev_errno});
      outcome = WriteAll("out.txt", {"@ECHO OFF", "WILDCAT /B 300 1"});
      seen = g_fake;
    }
    EXPECT_EQ(outcome.status, 0) << outcome.console;
    EXPECT_EQ(ReadFile(dir_ / "other"), "@ECHO OFF\r\nWILDCAT /B 300 1\r\n");
    EXPECT_GE(seen.writes, writev_errno == 0 ? 2 : 6);
    EXPECT_EQ(seen.writes_with_signals_free, 0);
    std::remove((dir_ / "other").c_str());
  }
}

TEST_F(TextFileTest, ASecondHardLinkIsWrittenInPlace) {
  WriteFile(dir_ / "OUT.TXT", std::string(100, 'o'));
  link((dir_ / "OUT.TXT").c_str(), (dir_ / "other").c_str());
  EXPECT_EQ(WriteAll("out.txt", {"new"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "OUT.TXT"), "new\r\n");
  EXPECT_EQ(ReadFile(dir_ / "other"), "new\r\n");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"OUT.TXT", "other"}));
}

TEST_F(TextFileTest, AnInPlaceFileThatFailsIsCutToNothing) {
  WriteFile(dir_ / "OUT.TXT", "old contents");
  link((dir_ / "OUT.TXT").c_str(), (dir_ / "other").c_str());
  auto outcome = CaptureRun([] {
    OpenForWriting(kFileNumber, "out.txt", Location::kBatchOpen);
    WriteTextLine(kFileNumber, "half", kLine);
    StopWithError(ErrorNumber::kDiskFull, Location::kBatchLine3Text);
  });
  EXPECT_EQ(outcome.status, 61);
  EXPECT_EQ(ReadFile(dir_ / "other"), "");
}

TEST_F(TextFileTest, LinksInASharedDirectoryOnlyFromUsOrItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another";
  mkdir((dir_ / "SHARED").c_str(), 01777);
  chmod((dir_ / "SHARED").c_str(), 01777);
  mkdir((dir_ / "OPEN").c_str(), 0777);
  chmod((dir_ / "OPEN").c_str(), 0777);
  struct {
    std::string link;     // In dir_, pointing at dir_/victim.
    uid_t owner;          // Of the link.
    std::string console;  // Empty: followed.
  } cases[] = {
      {"SHARED/ZIRI.BAT", 60001,
       Report(75, 602,
              kBatchStep + " (SHARED/ZIRI.BAT): another user's link" +
                  OthersMayWrite("SHARED"))},
      // Anyone may move a link of ours in from where it has another name.
      {"SHARED/ZIRI.BAT", 0,
       Report(75, 602,
              kBatchStep +
                  " (SHARED/ZIRI.BAT): a file others may have moved "
                  "here" +
                  OthersMayWrite("SHARED"))},
      // Not sticky, but anyone may have moved another user's link in.
      {"OPEN/ZIRI.BAT", 60001,
       Report(75, 602,
              kBatchStep +
                  " (OPEN/ZIRI.BAT): a file others may have moved "
                  "here" +
                  OthersMayWrite("OPEN"))},
      // Where anyone may rename entries, anyone may have moved our own link
      // onto the name.
      {"OPEN/ZIRI.BAT", 0,
       Report(75, 602,
              kBatchStep +
                  " (OPEN/ZIRI.BAT): a file others may have moved "
                  "here" +
                  OthersMayWrite("OPEN"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link + " owned by " + std::to_string(c.owner));
    WriteFile(dir_ / "victim", "precious");
    symlink((dir_ / "victim").c_str(), (dir_ / c.link).c_str());
    lchown((dir_ / c.link).c_str(), c.owner, c.owner);
    auto outcome = WriteAll(c.link, {"new"});
    EXPECT_EQ(outcome.console, c.console);
    EXPECT_EQ(ReadFile(dir_ / "victim"),
              c.console.empty() ? "new\r\n" : "precious");
    struct stat st;
    EXPECT_EQ(lstat((dir_ / c.link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::remove((dir_ / c.link).c_str());
  }
  // A chain whose second hop is another user's link in the shared
  // directory.
  WriteFile(dir_ / "victim", "precious");
  symlink((dir_ / "victim").c_str(), (dir_ / "SHARED/hop").c_str());
  lchown((dir_ / "SHARED/hop").c_str(), 60001, 60001);
  symlink("SHARED/hop", (dir_ / "CHAIN.TXT").c_str());
  // The cause names where that link is.
  EXPECT_EQ(WriteAll("chain.txt", {"new"}).console,
            Report(75, 602,
                   kBatchStep + " (chain.txt): another user's link" +
                       OthersMayWrite("SHARED")));
  EXPECT_EQ(ReadFile(dir_ / "victim"), "precious");
  // Another user's hard link there is replaced, never written through.
  link((dir_ / "victim").c_str(), (dir_ / "SHARED/HARD.TXT").c_str());
  chown((dir_ / "victim").c_str(), 60001, 60001);
  EXPECT_EQ(WriteAll("shared\\hard.txt", {"new"}).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "SHARED/HARD.TXT"), "new\r\n");
  EXPECT_EQ(ReadFile(dir_ / "victim"), "precious");
}

// Below a board directory anyone may write, where anyone may swap the node
// directories, our 0600 files are neither read nor written through: the
// cause names the board directory, not the node's, and what to do.
TEST_F(TextFileTest, ARefusalNamesTheDirectoryOnTheWayThatOthersMayWrite) {
  mkdir((dir_ / "BOARD").c_str(), 0777);
  chmod((dir_ / "BOARD").c_str(), 0777);
  mkdir((dir_ / "BOARD/NODE").c_str(), 0755);
  WriteFile(dir_ / "BOARD/NODE/DOBBS.BAT", "x 2400 y 7 /\r\n");
  chmod((dir_ / "BOARD/NODE/DOBBS.BAT").c_str(), 0600);
  mkfifo((dir_ / "BOARD/NODE/FIFO.BAT").c_str(), 0600);
  const std::string kMoved =
      " (BOARD/NODE/%s): a file others may have moved here; others may "
      "write 'BOARD': let only its owner write there, or ";
  auto shown = [&](const char* name) {
    std::string line = kMoved;
    line.replace(line.find("%s"), 2, name);
    return line;
  };
  auto read = CaptureRun([&] {
    OpenForReading(kFileNumber, "board\\node\\dobbs.bat", kOpen);
    EndRun();
  });
  EXPECT_EQ(read.console, Report(75, 202,
                                 kOpenStep + shown("DOBBS.BAT") +
                                     "let all who write there read the file"));
  EXPECT_EQ(
      WriteAll("board\\node\\fifo.bat", {"new"}).console,
      Report(75, 602,
             kBatchStep + shown("FIFO.BAT") + "give an OUTDIR only you write"));
}

TEST_F(TextFileTest, PlantedEntriesInASharedDirectoryAreNotTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another";
  mkdir((dir_ / "SHARED").c_str(), 01777);
  chmod((dir_ / "SHARED").c_str(), 01777);
  mkdir((dir_ / "VICTIM").c_str(), 0755);
  WriteFile(dir_ / "VICTIM/ZIRI.BAT", "precious");
  // Our own link, whose target runs through another user's link there.
  symlink((dir_ / "VICTIM").c_str(), (dir_ / "SHARED/spool").c_str());
  lchown((dir_ / "SHARED/spool").c_str(), 60001, 60001);
  symlink((dir_ / "SHARED/spool/ZIRI.BAT").c_str(), (dir_ / "OUR.TXT").c_str());
  EXPECT_EQ(WriteAll("our.txt", {"new"}).console,
            Report(75, 602,
                   kBatchStep + " (our.txt): another user's link" +
                       OthersMayWrite(dir_ / "SHARED")));
  EXPECT_EQ(ReadFile(dir_ / "VICTIM/ZIRI.BAT"), "precious");

  // Another user's FIFO is not written into.
  mkfifo((dir_ / "SHARED/FIFO.TXT").c_str(), 0622);
  chown((dir_ / "SHARED/FIFO.TXT").c_str(), 60001, 60001);
  EXPECT_EQ(
      WriteAll("shared\\fifo.txt", {"new"}).console,
      Report(75, 602,
             kBatchStep + " (SHARED/FIFO.TXT): another user's FIFO or device" +
                 OthersMayWrite("SHARED")));

  // Another user's file is replaced by one of ours, with our mode.
  WriteFile(dir_ / "SHARED/PLANTED.TXT", "theirs");
  chown((dir_ / "SHARED/PLANTED.TXT").c_str(), 60001, 60001);
  chmod((dir_ / "SHARED/PLANTED.TXT").c_str(), 06777);
  mode_t old = umask(022);
  EXPECT_EQ(WriteAll("shared\\planted.txt", {"new"}).status, 0);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat((dir_ / "SHARED/PLANTED.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(ReadFile(dir_ / "SHARED/PLANTED.TXT"), "new\r\n");
}

TEST_F(TextFileTest, ReplacementKeepsTheGroupInASetgidDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set any group";
  // Where only its owner writes the directory, the old file lends the new
  // one its group and mode; where the group may write it too, anyone of
  // the group may have moved the old file there, and it lends nothing: the
  // new file takes the directory's group and no group write bit.
  struct {
    unsigned directory_mode;
    unsigned gid;
    unsigned mode;
    const char* dir;
  } const cases[] = {{02755, 0, 0640, "SGID1"}, {02775, 60001, 0644, "SGID2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    const std::string dir = dir_ / c.dir;
    mkdir(dir.c_str(), 0755);
    chown(dir.c_str(), 0, 60001);
    chmod(dir.c_str(), c.directory_mode);
    WriteFile(dir + "/OUT.TXT", "old");
    chown((dir + "/OUT.TXT").c_str(), 0, 0);
    chmod((dir + "/OUT.TXT").c_str(), 0640);
    const mode_t mask = umask(002);
    EXPECT_EQ(WriteAll(std::string(c.dir) + "\\out.txt", {"new"}).status, 0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat((dir + "/OUT.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

TEST_F(TextFileTest, Devices) {
  EXPECT_EQ(WriteAll("NULL:\\ZIRI.BAT", {"gone"}).status, 0);
  auto screen = WriteAll("scrn:", {"shown", ""});
  EXPECT_EQ(screen.status, 0);
  EXPECT_EQ(screen.console, "shown\n\n");
  ::testing::internal::CaptureStdout();
  auto console = WriteAll("CONS:\\ZIRI.BAT", {"out", ""});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "out\r\n\r\n");
  EXPECT_EQ(console.status, 0);
  auto printer = WriteAll("LPT1:", {"paper"});
  EXPECT_EQ(printer.console,
            Report(244, 621,
                   "writing line 2 (the launch line) (LPT1:): " + kNoDevice));
  EXPECT_TRUE(dir_.Entries().empty());
}

}  // namespace
}  // namespace ziri
