// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// SplitFields against its properties: no field holds a blank, fields are
// filled from the left, together they are the source without its blanks up
// to the end of the last field kept, and each is a whole run of the source.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/fields.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace ziri;
  if (size == 0) return 0;
  const auto limit = static_cast<std::int16_t>(1 + data[0] % 8);
  std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (source.size() > kMaxTextLength) return 0;

  FieldArray fields = MakeFieldArray(limit, Location::kImSplitHandoff);
  std::int16_t count = -1;
  SplitFields(source, fields, limit, count, " ", Location::kImSplitHandoff);

  FUZZ_CHECK(count >= 0 && count <= limit);
  FUZZ_CHECK(fields[0].empty());
  std::string joined;
  for (std::int16_t i = 1; i <= limit; ++i) {
    FUZZ_CHECK(fields[i].find(' ') == std::string::npos);
    FUZZ_CHECK(fields[i].empty() == (i > count));
    joined += fields[i];
  }
  std::string unblanked;
  for (char c : source) {
    if (c != ' ') unblanked += c;
  }
  FUZZ_CHECK(std::string_view(unblanked).substr(0, joined.size()) == joined);
  if (count < limit) FUZZ_CHECK(unblanked == joined);
  // Each field is the whole i-th run of non-blanks: the last one kept never
  // carries a piece of the rest of the line.
  std::int16_t run = 0;
  std::string current;
  for (std::size_t i = 0; i <= source.size(); ++i) {
    if (i < source.size() && source[i] != ' ') {
      current += source[i];
    } else if (!current.empty()) {
      if (++run > limit) break;
      FUZZ_CHECK(fields[run] == current);
      current.clear();
    }
  }
  return 0;
}
