// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/dos_name.h"

#include "frame/text_value.h"
#include "safefile/name_grammar.h"

namespace ziri {
namespace {

// The device prefixes, each with the device it denotes.
constexpr struct {
  std::string_view prefix;
  Device device;
} kDevicePrefixes[] = {
    {"NULL:", Device::kNull},    {"KYBD:", Device::kKeyboard},
    {"SCRN:", Device::kScreen},  {"CONS:", Device::kConsole},
    {"LPT1:", Device::kPrinter}, {"LPT2:", Device::kPrinter},
    {"LPT3:", Device::kPrinter}, {"COM1:", Device::kSerial},
    {"COM2:", Device::kSerial},  {"COM3:", Device::kSerial},
    {"COM4:", Device::kSerial},
};

}  // namespace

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
  for (const auto& [device_prefix, device] : kDevicePrefixes) {
    if (TextEquals(std::string_view(prefix, 5), device_prefix)) return device;
  }
  return Device::kNone;
}

}  // namespace ziri
