// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/dos_name.h"

#include "safefile/name_grammar.h"

namespace ziri {

Failure ApplyFileNameRules(std::string_view name, std::string* ruled) {
  ruled->assign(name.substr(0, kMaxFileNameLength));
  bool wildcard = false;
  for (char& c : *ruled) {
    c = UpperAscii(c);
    wildcard |= c == '*' || c == '?';
  }
  if (ruled->empty()) return Failure::Of(Refusal::kEmptyName);
  if (wildcard) return Failure::Of(Refusal::kWildcard);
  // Only a device name, which its first five bytes decide, may be longer:
  // cutting any other name would reach a different file.
  if (name.size() > kMaxFileNameLength && DeviceOf(*ruled) == Device::kNone) {
    return Failure::Of(Refusal::kNameTooLong);
  }
  return {};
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
