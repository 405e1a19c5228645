// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/number.h"

#include <cmath>
#include <cstdint>

namespace ziri {
namespace {

constexpr int kMaxSignificantDigits = 18;
constexpr int kExponentCap = 9999;
constexpr int kOverflowDecimalExponent = 4932;    // |value| >= 1E4932
constexpr int kUnderflowDecimalExponent = -4933;  // |value| < 1E-4933

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// 10^n, exact for every n up to 27 (5^27 still fits the 64-bit mantissa).
long double PowerOfTen(int n) {
  if (n <= 27) {
    long double p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
  }
  return std::pow(10.0L, static_cast<long double>(n));
}

// Scales `digits` by 10^exponent. Up to 10^27 the power is exact and one
// correctly rounded step keeps every comparison with a whole number exact;
// beyond, the exponent is split so that neither power leaves the range.
long double Scale(std::uint64_t digits, int exponent) {
  long double value = static_cast<long double>(digits);
  if (exponent >= -27 && exponent <= 27) {
    return exponent >= 0 ? value * PowerOfTen(exponent)
                         : value / PowerOfTen(-exponent);
  }
  int first = exponent / 2;
  for (int part : {first, exponent - first}) {
    value = part >= 0 ? value * PowerOfTen(part) : value / PowerOfTen(-part);
  }
  return value;
}

long double ReadRadixInteger(std::string_view text, std::size_t at) {
  unsigned base = 8;
  if (at < text.size()) {
    switch (text[at]) {
      case 'H':
      case 'h':
        base = 16;
        ++at;
        break;
      case 'O':
      case 'o':
      case 'Q':
      case 'q':
        base = 8;
        ++at;
        break;
      case 'B':
      case 'b':
        base = 2;
        ++at;
        break;
      default:
        break;  // The byte is the first octal digit.
    }
  }
  std::uint32_t value = 0;
  bool any_digit = false;
  for (; at < text.size(); ++at) {
    auto c = static_cast<unsigned char>(text[at]);
    unsigned digit;
    if (IsDigit(c)) {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'Z') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'z') {
      digit = c - 'a' + 10;
    } else {
      break;
    }
    if (digit >= base) break;
    any_digit = true;
    // Once past 16 bits the value is lost; keep it saturated above 0xFFFF.
    if (value <= 0xFFFF) value = value * base + digit;
  }
  if (!any_digit || value > 0xFFFF) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

}  // namespace

long double TextToNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() &&
         (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) {
    ++at;
  }
  if (at < text.size() && text[at] == '&')
    return ReadRadixInteger(text, at + 1);

  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }

  // The number is digits * 10^exponent; `count` counts significant digits.
  std::uint64_t digits = 0;
  int count = 0;
  long exponent = 0;
  bool any_digit = false;
  bool seen_point = false;
  for (; at < text.size(); ++at) {
    auto c = static_cast<unsigned char>(text[at]);
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    any_digit = true;
    if (count == 0 && c == '0') {
      if (seen_point) --exponent;  // A leading zero after the point.
      continue;
    }
    if (count < kMaxSignificantDigits) {
      digits = digits * 10 + (c - '0');
      ++count;
      if (seen_point) --exponent;
    } else if (!seen_point) {
      ++exponent;  // A digit past the 18th only moves the point.
    }
  }

  if (at < text.size() && (text[at] == 'E' || text[at] == 'e' ||
                           text[at] == 'D' || text[at] == 'd')) {
    ++at;
    bool exponent_negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      exponent_negative = text[at] == '-';
      ++at;
    }
    int written = 0;
    for (; at < text.size() && IsDigit(static_cast<unsigned char>(text[at]));
         ++at) {
      written = written * 10 + (text[at] - '0');
      if (written > kExponentCap) written = kExponentCap;
    }
    exponent += exponent_negative ? -written : written;
  }

  if (!any_digit || digits == 0) return 0;

  // digits has `count` digits, so the value lies in
  // [10^(count-1+exponent), 10^(count+exponent)).
  long magnitude = count + exponent;
  long double value;
  if (magnitude - 1 >= kOverflowDecimalExponent) {
    value = 0x1p127L;
  } else if (magnitude <= kUnderflowDecimalExponent) {
    return 0;
  } else {
    value = Scale(digits, static_cast<int>(exponent));
  }
  return negative ? -value : value;
}

}  // namespace ziri
