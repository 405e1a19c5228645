// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The one rule that cuts a line into fields.
#ifndef ZIRI_FRAME_FIELD_SCAN_H_
#define ZIRI_FRAME_FIELD_SCAN_H_

#include <cstddef>
#include <string_view>

namespace ziri {

// Calls `take` with each field of `source` in order, left to right, as a
// view into it: each maximal run of bytes other than the one-byte
// `delimiter` (a delimiter of another length equals no single byte, so the
// whole source is one field). `take` returns false to end the scan there.
//
// SplitFields (fields.h) fills the field array by it, up to its limit, where
// it stops. The lines about the command line (run_notes.h) need more than
// that gives: the fields of each argument on its own, those past the limit
// too, and no copies, as they are also written by the error stop for lack
// of memory.
template <typename Take>
constexpr void ForEachField(std::string_view source, std::string_view delimiter,
                            Take take) {
  const bool separates = delimiter.size() == 1;
  const char separator = separates ? delimiter[0] : '\0';
  std::size_t at = 0;
  while (at < source.size()) {
    if (separates && source[at] == separator) {
      ++at;
      continue;
    }
    std::size_t end =
        separates ? source.find(separator, at) : std::string_view::npos;
    if (end == std::string_view::npos) end = source.size();
    if (!take(source.substr(at, end - at))) return;
    at = end;
  }
}

}  // namespace ziri

#endif  // ZIRI_FRAME_FIELD_SCAN_H_
