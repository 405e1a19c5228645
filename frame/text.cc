// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/text.h"

namespace ziri {

// Builds new texts by copying, joining or upper-casing bytes; the length limit is checked before
// memory is taken, and upper-casing maps byte for byte, so it needs no second check.
char UpperCaseByte(char byte) {
  // Unsigned, because where char is signed 0x81 would be negative and match no case below.
  auto b = static_cast<unsigned char>(byte);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 0x20);
  switch (b) {
    case 0x81:
      return static_cast<char>(0x9A);  // u umlaut
    case 0x82:
      return static_cast<char>(0x90);  // e acute
    case 0x84:
      return static_cast<char>(0x8E);  // a umlaut
    case 0x86:
      return static_cast<char>(0x8F);  // a ring
    case 0x87:
      return static_cast<char>(0x80);  // c cedilla
    case 0x94:
      return static_cast<char>(0x99);  // o umlaut
    case 0xA4:
      return static_cast<char>(0xA5);  // n tilde
    default:
      return byte;
  }
}

Text ConcatText(std::string_view left, std::string_view right,
                Location location) {
  Text result;
  AppendText(result, left, location);
  // Checked against the room `left` has used: after 32,750 bytes even one more stops the run,
  // while an empty `right` still passes.
  AppendText(result, right, location);
  return result;
}

Text UpperCaseText(std::string_view text, Location location) {
  Text result = MakeText(text, location);
  for (char& c : result) c = UpperCaseByte(c);
  return result;
}

Text MakeText(std::string_view bytes, Location location) {
  if (bytes.size() > kMaxTextLength) StopForTooLongText(location);
  return GuardMemory(location, [&] { return Text(bytes); });
}

}  // namespace ziri
