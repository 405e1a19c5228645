// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// TextToNumber against a slow, exact reading of the same grammar: decimal
// digits compared as digit strings, on the question the program asks of a
// rate (is it above 19200?), and exact values for the radix integers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/number.h"
#include "fuzz/fuzz_support.h"

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Whether the decimal number `digits` * 10^exponent (digits without leading
// zeros, not empty) is above 19200.
bool AboveLimit(std::string digits, long exponent) {
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  if (digits.empty()) return false;
  // Position of the leading digit: 19200 is 1.92 * 10^4, position 5.
  long position = static_cast<long>(digits.size()) + exponent;
  if (position != 5) return position > 5;
  std::string limit = "192";
  std::size_t n = std::max(digits.size(), limit.size());
  digits.resize(n, '0');
  limit.resize(n, '0');
  return digits > limit;
}

// The reference: true when the text's value is above 19200. For a radix
// integer also sets `*is_radix` and its exact value.
bool ReferenceAbove(std::string_view s, bool* is_radix, long* radix_value) {
  std::size_t at = 0;
  while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n')) {
    ++at;
  }
  *is_radix = false;
  if (at < s.size() && s[at] == '&') {
    *is_radix = true;
    ++at;
    int base = 8;
    if (at < s.size()) {
      char b = s[at];
      if (b == 'H' || b == 'h')
        base = 16, ++at;
      else if (b == 'O' || b == 'o' || b == 'Q' || b == 'q')
        base = 8, ++at;
      else if (b == 'B' || b == 'b')
        base = 2, ++at;
    }
    long value = 0;
    int count = 0;
    bool overflow = false;
    for (; at < s.size(); ++at) {
      char c = s[at];
      int d = Digit(c)                 ? c - '0'
              : (c >= 'A' && c <= 'Z') ? c - 'A' + 10
              : (c >= 'a' && c <= 'z') ? c - 'a' + 10
                                       : 99;
      if (d >= base) break;
      ++count;
      value = value * base + d;
      if (value > 0xFFFF) overflow = true, value = 0x10000;
    }
    long result = (count == 0 || overflow) ? 0
                  : value >= 0x8000        ? value - 0x10000
                                           : value;
    *radix_value = result;
    return result > 19200;
  }
  bool negative = false;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    negative = s[at] == '-';
    ++at;
  }
  std::string significant;  // At most 18 digits, no leading zeros.
  long exponent = 0;
  bool point = false;
  bool any = false;
  for (; at < s.size(); ++at) {
    if (s[at] == '.' && !point) {
      point = true;
      continue;
    }
    if (!Digit(s[at])) break;
    any = true;
    if (significant.empty() && s[at] == '0') {
      if (point) --exponent;
    } else if (significant.size() < 18) {
      significant += s[at];
      if (point) --exponent;
    } else if (!point) {
      ++exponent;
    }
  }
  if (at < s.size() &&
      (s[at] == 'E' || s[at] == 'e' || s[at] == 'D' || s[at] == 'd')) {
    ++at;
    bool minus = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
      minus = s[at] == '-';
      ++at;
    }
    long written = 0;
    for (; at < s.size() && Digit(s[at]); ++at) {
      written = std::min(9999L, written * 10 + (s[at] - '0'));
    }
    exponent += minus ? -written : written;
  }
  if (!any || significant.empty() || negative) return false;
  long position = static_cast<long>(significant.size()) + exponent;
  if (position - 1 >= 4932) return true;  // Saturates at 2^127.
  if (position <= -4933) return false;    // Underflows to 0.
  return AboveLimit(significant, exponent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ziri::Number value = ziri::TextToNumber(text);
  bool is_radix = false;
  long radix_value = 0;
  bool above = ReferenceAbove(text, &is_radix, &radix_value);
  FUZZ_CHECK((value.CompareWith(19200) > 0) == above);
  if (is_radix) {
    FUZZ_CHECK(value == ziri::Number::Decimal(radix_value, 0));
  }
  return 0;
}
