#include "frame/dos_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/in_process.h"

namespace ziri {
namespace {

TEST(ApplyFileNameRulesTest, UpperCasesOnlyAsciiLetters) {
  EXPECT_EQ(ApplyFileNameRules("dobbs.bat", Location::kImHandoffOpen),
            "DOBBS.BAT");
  EXPECT_EQ(ApplyFileNameRules("a\x81\xA4z.b", Location::kImHandoffOpen),
            "A\x81\xA4Z.B");
  EXPECT_EQ(ApplyFileNameRules(std::string(255, 'x'), Location::kImHandoffOpen),
            std::string(255, 'X'));
  // A device name may be longer: its first five bytes decide.
  EXPECT_EQ(ApplyFileNameRules("null:" + std::string(300, 'x'),
                               Location::kImHandoffOpen),
            "NULL:" + std::string(250, 'X'));
}

TEST(ApplyFileNameRulesTest, EmptyWildcardOrTooLongIsError64) {
  const std::string names[] = {"", "dobbs*.bat", "ZIRI?.BAT", "*",
                               std::string(256, 'x')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto outcome = CaptureRun(
        [&] { ApplyFileNameRules(name, Location::kFdmlHandoffOpen); });
    EXPECT_EQ(outcome.status, 64);
    EXPECT_EQ(outcome.console, "\nError 64 at pgm-ctr: 502\n");
  }
}

TEST(DeviceOfTest, KnowsTheElevenPrefixes) {
  struct {
    std::string name;
    Device device;
  } cases[] = {
      {"NULL:", Device::kNull},
      {"null:\\ZIRI.BAT", Device::kNull},
      {"KYBD:", Device::kKeyboard},
      {"SCRN:x", Device::kScreen},
      {"CONS:\\ZIRI.BAT", Device::kConsole},
      {"LPT1:", Device::kPrinter},
      {"LPT2:", Device::kPrinter},
      {"LPT3:", Device::kPrinter},
      {"COM1:", Device::kSerial},
      {"COM2:", Device::kSerial},
      {"COM3:", Device::kSerial},
      {"COM4:", Device::kSerial},
      {"LPT4:", Device::kNone},
      {"COM5:", Device::kNone},
      {"NUL", Device::kNone},
      {"NULL", Device::kNone},
      {"CON:", Device::kNone},
      {"XNULL:", Device::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeviceOf(c.name), c.device);
  }
}

class ResolveDosNameTest : public ::testing::Test {
 protected:
  std::string Resolve(const std::string& name,
                      std::optional<ErrorNumber> expected = std::nullopt) {
    std::string path;
    EXPECT_EQ(ResolveDosName(name, &path), expected) << name;
    return path;
  }
  TempDir dir_;
};

TEST_F(ResolveDosNameTest, FindsEntriesWhateverTheirCase) {
  mkdir((dir_ / "Bbs").c_str(), 0755);
  WriteFile(dir_ / "Bbs/dobbs.bat", "x");
  WriteFile(dir_ / "MIXED.bat", "x");
  ScopedWorkingDirectory cwd(dir_.path());
  EXPECT_EQ(Resolve("BBS\\DOBBS.BAT"), "Bbs/dobbs.bat");
  EXPECT_EQ(Resolve("MIXED.BAT"), "MIXED.bat");
  EXPECT_EQ(Resolve("NEW.BAT"), "NEW.BAT");
  EXPECT_EQ(Resolve(dir_.path() + "/BBS/DOBBS.BAT"),
            dir_.path() + "/Bbs/dobbs.bat");
}

TEST_F(ResolveDosNameTest, ExactSpellingWinsThenByteOrder) {
  WriteFile(dir_ / "ziri.bat", "x");
  WriteFile(dir_ / "Ziri.bat", "x");
  WriteFile(dir_ / "ziri.BAT", "x");
  ScopedWorkingDirectory cwd(dir_.path());
  EXPECT_EQ(Resolve("ZIRI.BAT"), "Ziri.bat");
  WriteFile(dir_ / "ZIRI.BAT", "x");
  EXPECT_EQ(Resolve("ZIRI.BAT"), "ZIRI.BAT");
}

TEST_F(ResolveDosNameTest, InASharedDirectoryOursWinsOverAPlantedSpelling) {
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
    chmod((top / "d").c_str(), c.directory_mode);
    mkdir((top / "d" + "/" + c.ours).c_str(), 0755);
    mkdir((top / "d" + "/" + c.planted).c_str(), 0755);
    chown((top / "d" + "/" + c.planted).c_str(), 65534, 65534);
    EXPECT_EQ(Resolve(top.path() + "/d/BBS"), top.path() + "/d/" + c.found);
  }
}

TEST_F(ResolveDosNameTest, SeparatorsDotsAndRoot) {
  mkdir((dir_ / "a").c_str(), 0755);
  ScopedWorkingDirectory cwd(dir_.path());
  EXPECT_EQ(Resolve("A\\\\.\\X"), "a/./X");
  EXPECT_EQ(Resolve("A/../A//X"), "a/../a/X");
  EXPECT_EQ(Resolve("\\"), "/");
  EXPECT_EQ(Resolve("."), ".");
  EXPECT_EQ(Resolve("\\TMP\\..\\"), "/tmp/..");
}

TEST_F(ResolveDosNameTest, MissingDirectoryIsPathNotFound) {
  WriteFile(dir_ / "file", "x");
  ScopedWorkingDirectory cwd(dir_.path());
  Resolve("NODIR\\ZIRI.BAT", ErrorNumber::kPathNotFound);
  Resolve("NODIR\\DEEPER\\ZIRI.BAT", ErrorNumber::kPathNotFound);
  Resolve("FILE\\ZIRI.BAT", ErrorNumber::kPathNotFound);
}

TEST_F(ResolveDosNameTest, DriveLetterNamesNoDrive) {
  Resolve("C:\\BBS\\ZIRI.BAT", ErrorNumber::kDeviceUnavailable);
  Resolve("z:", ErrorNumber::kDeviceUnavailable);
  Resolve("1:\\X", ErrorNumber::kPathNotFound);  // Not a drive: a directory
                                                 // "1:" that is missing.
}

}  // namespace
}  // namespace ziri
