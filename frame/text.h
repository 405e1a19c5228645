// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Text strings: counted byte strings of code page 437, 0 to 32750 bytes,
// any byte value allowed, compared byte for byte.
#ifndef ZIRI_FRAME_TEXT_H_
#define ZIRI_FRAME_TEXT_H_

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include "frame/locations.h"
#include "frame/run_end.h"

namespace ziri {

using Text = std::string;

inline constexpr std::size_t kMaxTextLength = 32750;

// True when both have the same length and the same bytes. No case folding.
inline bool TextEquals(std::string_view left, std::string_view right) {
  return left == right;
}

// Returns `left` followed by `right`. Stops the run with error 15 at
// `location` when the result would exceed kMaxTextLength, with error 7 when
// memory runs out.
Text ConcatText(std::string_view left, std::string_view right,
                Location location);

// Appends `more` to `text` in place, with the limits of ConcatText.
inline void AppendText(Text& text, std::string_view more, Location location);

// Returns `text` with a to z and seven code-page letters (0x81, 0x82, 0x84,
// 0x86, 0x87, 0x94, 0xA4) upper-cased; every other byte stays. Stops the run
// with error 7 at `location` when memory runs out.
Text UpperCaseText(std::string_view text, Location location);

// Copies `bytes` into a new text, with error 7 at `location` when memory
// runs out. `bytes` must not exceed kMaxTextLength.
Text MakeText(std::string_view bytes, Location location);

// Inline: a run appends a few dozen times, most often a byte or a word.
inline void AppendText(Text& text, std::string_view more, Location location) {
  if (more.size() > kMaxTextLength - text.size()) StopForTooLongText(location);
  GuardMemory(location, [&] { text.append(more); });
}

}  // namespace ziri

#endif  // ZIRI_FRAME_TEXT_H_
