// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/fields.h"

#include "frame/run_end.h"

namespace ziri {

FieldArray MakeFieldArray(std::int16_t limit, Location location) {
  return GuardMemory(location, [&] {
    return FieldArray(static_cast<std::size_t>(limit) + 1);
  });
}

void SplitFields(std::string_view source, FieldArray& fields,
                 std::int16_t limit, std::int16_t& count,
                 std::string_view delimiter, Location location) {
  count = 0;
  // A delimiter that is not one byte equals no single character of the
  // source, so nothing separates.
  const bool separates = delimiter.size() == 1;
  const char separator = separates ? delimiter[0] : '\0';
  std::size_t at = 0;
  // Each field goes into its element as one run: the same bytes as appending
  // it character by character, without copying a growing field.
  while (at < source.size()) {
    if (separates && source[at] == separator) {
      ++at;
      continue;
    }
    if (count == limit) return;
    std::size_t end =
        separates ? source.find(separator, at) : std::string_view::npos;
    if (end == std::string_view::npos) end = source.size();
    ++count;
    AppendText(fields[static_cast<std::size_t>(count)],
               source.substr(at, end - at), location);
    at = end;
  }
}

}  // namespace ziri
