// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Text strings as values: counted byte strings of code page 437, 0 to 32750
// bytes, any byte value allowed, compared byte for byte. What may stop the
// run (building a text) is in text.h; this much any unit may use.
#ifndef ZIRI_FRAME_TEXT_VALUE_H_
#define ZIRI_FRAME_TEXT_VALUE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace ziri {

using Text = std::string;

inline constexpr std::size_t kMaxTextLength = 32750;

// True when both have the same length and the same bytes. No case folding.
constexpr bool TextEquals(std::string_view left, std::string_view right) {
  return left == right;
}

}  // namespace ziri

#endif  // ZIRI_FRAME_TEXT_VALUE_H_
