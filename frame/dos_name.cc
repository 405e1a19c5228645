// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/dos_name.h"

#include "frame/failure_detail.h"
#include "frame/run_end.h"

namespace ziri {
namespace {

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

}  // namespace

Text ApplyFileNameRules(std::string_view name, Location location) {
  Text ruled = MakeText(name.substr(0, kMaxFileNameLength), location);
  bool wildcard = false;
  for (char& c : ruled) {
    c = UpperAscii(c);
    wildcard |= c == '*' || c == '?';
  }
  if (ruled.empty() || wildcard) {
    NoteCause(ruled.empty() ? cause::kEmptyName : cause::kWildcard);
    StopWithError(ErrorNumber::kBadFileName, location);
  }
  // Only a device name, which its first five bytes decide, may be longer:
  // cutting any other name would reach a different file.
  if (name.size() > kMaxFileNameLength && DeviceOf(ruled) == Device::kNone) {
    NoteCause(cause::kNameTooLong);
    StopWithError(ErrorNumber::kBadFileName, location);
  }
  return ruled;
}

Device DeviceOf(std::string_view name) {
  // Every device name is four bytes and a colon.
  if (name.size() < 5 || name[4] != ':') return Device::kNone;
  char prefix[5];
  for (int i = 0; i < 5; ++i) prefix[i] = UpperAscii(name[i]);
  std::string_view p(prefix, 5);
  if (p == "NULL:") return Device::kNull;
  if (p == "KYBD:") return Device::kKeyboard;
  if (p == "SCRN:") return Device::kScreen;
  if (p == "CONS:") return Device::kConsole;
  if (p == "LPT1:" || p == "LPT2:" || p == "LPT3:") return Device::kPrinter;
  if (p == "COM1:" || p == "COM2:" || p == "COM3:" || p == "COM4:") {
    return Device::kSerial;
  }
  return Device::kNone;
}

}  // namespace ziri
