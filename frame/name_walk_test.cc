/*
 * Checks how a DOS name is resolved, one component at a time, to the spelling found on disk, and
 * which error comes back when it cannot be. The tests build real directory trees in temporary
 * directories and, for relative names, make one the working directory first, so the expected paths
 * stay relative too.
 */
#include "frame/name_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/support/in_process.h"

namespace ziri {
namespace {

class WalkDosNameTest : public ::testing::Test {
 protected:
  // Walks `name` and returns the resolved path. With no `expected` error the walk has to succeed;
  // a mismatch is recorded but does not end the test.
  std::string Resolve(const std::string& name,
                      std::optional<ErrorNumber> expected = std::nullopt) {
    WalkedName walked;
    EXPECT_EQ(WalkDosName(name, &walked), expected) << name;
    return walked.path;
  }
  TempDir dir_;
};

TEST_F(WalkDosNameTest, FindsEntriesWhateverTheirCase) {
  mkdir((dir_ / "Bbs").c_str(), 0755);
  WriteFile(dir_ / "Bbs/dobbs.bat", "x");
  WriteFile(dir_ / "MIXED.bat", "x");
  ScopedWorkingDirectory cwd(dir_.path());
  EXPECT_EQ(Resolve("BBS\\DOBBS.BAT"), "Bbs/dobbs.bat");
  EXPECT_EQ(Resolve("MIXED.BAT"), "MIXED.bat");
  // A last component that does not exist is no error: it keeps the spelling given, ready for a
  // file to be created.
  EXPECT_EQ(Resolve("NEW.BAT"), "NEW.BAT");
  EXPECT_EQ(Resolve(dir_.path() + "/BBS/DOBBS.BAT"),
            dir_.path() + "/Bbs/dobbs.bat");
}

TEST_F(WalkDosNameTest, ExactSpellingWinsThenByteOrder) {
  WriteFile(dir_ / "ziri.bat", "x");
  WriteFile(dir_ / "Ziri.bat", "x");
  WriteFile(dir_ / "ziri.BAT", "x");
  ScopedWorkingDirectory cwd(dir_.path());
  // None of the three is spelled exactly so, and "Z" (0x5A) sorts before "z" (0x7A), so "Ziri.bat"
  // wins until the exact name is created below.
  EXPECT_EQ(Resolve("ZIRI.BAT"), "Ziri.bat");
  WriteFile(dir_ / "ZIRI.BAT", "x");
  EXPECT_EQ(Resolve("ZIRI.BAT"), "ZIRI.BAT");
}

// The sticky bit (01000) is what makes a directory count as shared here; 0777 without it keeps the
// usual order.
TEST_F(WalkDosNameTest, InASharedDirectoryOursWinsOverAPlantedSpelling) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own files as another";
  struct {
    mode_t directory_mode;
    std::string planted;  // Owned by another user; "ours" is owned by us.
    std::string ours;
    std::string found;
  } cases[] = {
      // Shared: ours wins, whether the planted one is the exact spelling or
      // first in byte order.
      {01777, "BBS", "bbs", "bbs"},
      {01777, "Bbs", "bbs", "bbs"},
      // Anywhere else the usual order holds.
      {0777, "BBS", "bbs", "BBS"},
      {0777, "Bbs", "bbs", "Bbs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.planted + " planted, mode " +
                 std::to_string(c.directory_mode));
    TempDir top;
    mkdir((top / "d").c_str(), 0755);
    // A separate chmod, because the umask would take write permission bits out of the mode given
    // to mkdir.
    chmod((top / "d").c_str(), c.directory_mode);
    mkdir((top / "d" + "/" + c.ours).c_str(), 0755);
    mkdir((top / "d" + "/" + c.planted).c_str(), 0755);
    chown((top / "d" + "/" + c.planted).c_str(), 65534, 65534);
    EXPECT_EQ(Resolve(top.path() + "/d/BBS"), top.path() + "/d/" + c.found);
  }
}

TEST_F(WalkDosNameTest, SeparatorsDotsAndRoot) {
  mkdir((dir_ / "a").c_str(), 0755);
  ScopedWorkingDirectory cwd(dir_.path());
  EXPECT_EQ(Resolve("A\\\\.\\X"), "a/X");
  // ".." is kept rather than cancelled against the component before it, whereas "." and repeated
  // separators vanish.
  EXPECT_EQ(Resolve("A/../A//X"), "a/../a/X");
  EXPECT_EQ(Resolve("\\"), "/");
  EXPECT_EQ(Resolve("."), ".");
  EXPECT_EQ(Resolve("\\TMP\\..\\"), "/tmp/..");
}

TEST_F(WalkDosNameTest, MissingDirectoryIsPathNotFound) {
  WriteFile(dir_ / "file", "x");
  ScopedWorkingDirectory cwd(dir_.path());
  Resolve("NODIR\\ZIRI.BAT", ErrorNumber::kPathNotFound);
  Resolve("NODIR\\DEEPER\\ZIRI.BAT", ErrorNumber::kPathNotFound);
  // "FILE" does match the entry "file", but a regular file cannot be walked through as a
  // directory.
  Resolve("FILE\\ZIRI.BAT", ErrorNumber::kPathNotFound);
}

TEST_F(WalkDosNameTest, DriveLetterNamesNoDrive) {
  Resolve("C:\\BBS\\ZIRI.BAT", ErrorNumber::kDeviceUnavailable);
  Resolve("z:", ErrorNumber::kDeviceUnavailable);
  Resolve("1:\\X", ErrorNumber::kPathNotFound);  // Not a drive: a directory
                                                 // "1:" that is missing.
}

}  // namespace
}  // namespace ziri
