// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/dos_name.h"

#include <gtest/gtest.h>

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
  struct {
    std::string name;
    std::string cause;
  } cases[] = {
      {"", "an empty name"},
      {"dobbs*.bat", "a name with * or ?"},
      {"ZIRI?.BAT", "a name with * or ?"},
      {"*", "a name with * or ?"},
      {std::string(256, 'x'), "name longer than 255 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = CaptureRun(
        [&] { ApplyFileNameRules(c.name, Location::kFdmlHandoffOpen); });
    EXPECT_EQ(outcome.status, 64);
    EXPECT_EQ(outcome.console,
              Report(64, 502, "FDML: opening the hand-off file: " + c.cause));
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

}  // namespace
}  // namespace ziri
