// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// DOS file names on this host: the name rules and the device prefixes.
#ifndef ZIRI_FRAME_DOS_NAME_H_
#define ZIRI_FRAME_DOS_NAME_H_

#include <string>
#include <string_view>

#include "safefile/failure.h"

namespace ziri {

inline constexpr std::size_t kMaxFileNameLength = 255;

// Sets `ruled` to `name` with a to z upper-cased (and no other byte).
// Fails when it is empty, holds "*" or "?" in its first 255 bytes, or is
// longer than 255 bytes without being a device name (whose first 255 bytes
// are kept).
Failure ApplyFileNameRules(std::string_view name, std::string* ruled);

enum class Device {
  kNone,  // A disk file.
  kNull,
  kKeyboard,
  kScreen,
  kConsole,
  kPrinter,
  kSerial,
};

// The device that a name denotes by its first five bytes, upper-cased:
// "NULL:", "KYBD:", "SCRN:", "CONS:", "LPT1:" to "LPT3:", "COM1:" to
// "COM4:"; kNone for any other name.
Device DeviceOf(std::string_view name);

}  // namespace ziri

#endif  // ZIRI_FRAME_DOS_NAME_H_
