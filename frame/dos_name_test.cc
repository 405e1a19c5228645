// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/dos_name.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/system_errors.h"

namespace ziri {
namespace {

// The name as the rules leave it; a failure where they refuse it.
std::string Ruled(std::string_view name) {
  // A Failure tests true when something went wrong. The check is an EXPECT because an ASSERT
  // cannot be used in a function that returns a value.
  std::string ruled;
  Failure failure = ApplyFileNameRules(name, &ruled);
  EXPECT_FALSE(failure) << failure.Cause();
  return ruled;
}

TEST(ApplyFileNameRulesTest, UpperCasesOnlyAsciiLetters) {
  // Bytes from 0x80 up must come through unchanged, and 255 bytes is the longest ordinary name.
  // The long device name is cut to 255: the five-byte prefix and 250 of the 300 letters.
  EXPECT_EQ(Ruled("dobbs.bat"), "DOBBS.BAT");
  EXPECT_EQ(Ruled("a\x81\xA4z.b"), "A\x81\xA4Z.B");
  EXPECT_EQ(Ruled(std::string(255, 'x')), std::string(255, 'X'));
  // A device name may be longer: its first five bytes decide.
  EXPECT_EQ(Ruled("null:" + std::string(300, 'x')),
            "NULL:" + std::string(250, 'X'));
}

TEST(ApplyFileNameRulesTest, EmptyWildcardOrTooLongIsABadName) {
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
  // The last row is one byte over the limit and names no device, so it is refused instead of cut.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ruled;
    const Failure failure = ApplyFileNameRules(c.name, &ruled);
    // Without a failure there is no cause to compare, so the row ends here.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure.Cause(), c.cause);
    // The causes differ in wording, but each of these refusals must map to the same error number,
    // 64.
    EXPECT_EQ(ErrorNumberFor(failure), ErrorNumber::kBadFileName);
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
  // "LPT4:" and "COM5:" have the right shape but an unlisted digit. "NUL", "NULL" and "CON:" are
  // shorter than five bytes, and "XNULL:" has its colon one place too late.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeviceOf(c.name), c.device);
  }
}

}  // namespace
}  // namespace ziri
