// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Text strings: building them (joined, upper-cased, copied) within the
// text limit; the value and its comparison are in text_value.h.
#ifndef ZIRI_FRAME_TEXT_H_
#define ZIRI_FRAME_TEXT_H_

#include <string_view>

#include "frame/locations.h"
#include "frame/run_end.h"
#include "frame/text_value.h"

namespace ziri {

// Returns `left` followed by `right`. Stops the run with error 15 at
// `location` when the result would exceed kMaxTextLength, with error 7 when
// memory runs out.
Text ConcatText(std::string_view left, std::string_view right,
                Location location);

// Appends `more` to `text` in place, with the limits of ConcatText.
inline void AppendText(Text& text, std::string_view more, Location location);

// Returns `text` with each byte upper-cased by UpperCaseByte. Stops the run
// with error 7 at `location` when memory runs out.
Text UpperCaseText(std::string_view text, Location location);

// The program's upper-casing of one byte: a to z and seven code-page
// letters (0x81, 0x82, 0x84, 0x86, 0x87, 0x94, 0xA4); every other byte
// stays. File names follow a narrower rule (UpperAscii, in
// safefile/name_grammar.h).
char UpperCaseByte(char byte);

// Copies `bytes` into a new text. Stops the run at `location` with error 15
// when `bytes` exceed kMaxTextLength, with error 7 when memory runs out.
Text MakeText(std::string_view bytes, Location location);

// Inline: a run appends a few dozen times, most often a byte or a word.
inline void AppendText(Text& text, std::string_view more, Location location) {
  if (more.size() > kMaxTextLength - text.size()) StopForTooLongText(location);
  GuardMemory(location, [&] { text.append(more); });
}

}  // namespace ziri

#endif  // ZIRI_FRAME_TEXT_H_
