// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/fields.h"

#include "frame/field_scan.h"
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
  // Each field goes into its element as one run: the same bytes as appending
  // it character by character, without copying a growing field.
  ForEachField(source, delimiter, [&](std::string_view field) {
    if (count == limit) return false;
    ++count;
    AppendText(fields[static_cast<std::size_t>(count)], field, location);
    return true;
  });
}

}  // namespace ziri
