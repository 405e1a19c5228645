// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Cutting a line into delimiter-separated fields.
#ifndef ZIRI_FRAME_FIELDS_H_
#define ZIRI_FRAME_FIELDS_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "frame/locations.h"
#include "frame/text.h"

namespace ziri {

// A field array: field n is element n; element 0 is never written.
using FieldArray = std::vector<Text>;

// Returns a field array with elements 0 to `limit`, all empty; error 7 at
// `location` when memory runs out.
FieldArray MakeFieldArray(std::int16_t limit, Location location);

// Appends the fields of `source` (ForEachField, field_scan.h: the maximal
// runs of bytes other than the one-byte `delimiter`) to elements 1, 2, ...
// of `fields`, and sets `count` to the number of fields begun. Stops at the
// start of field `limit` + 1: later fields are dropped whole. `fields` needs
// elements 1 to `limit`. A field that would grow past the text limit stops the
// run with error 15 at `location`, lack of memory with error 7.
void SplitFields(std::string_view source, FieldArray& fields,
                 std::int16_t limit, std::int16_t& count,
                 std::string_view delimiter, Location location);

}  // namespace ziri

#endif  // ZIRI_FRAME_FIELDS_H_
