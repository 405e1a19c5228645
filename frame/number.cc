// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/number.h"

#include <cstdint>

namespace ziri {
namespace {

constexpr int kMaxSignificantDigits = 18;
constexpr int kExponentCap = 9999;
constexpr int kOverflowDecimalExponent = 4932;    // |value| >= 1E4932
constexpr int kUnderflowDecimalExponent = -4933;  // |value| < 1E-4933

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

NumberRead ReadRadixInteger(std::string_view text, std::size_t at) {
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
  NumberRead read;
  read.any_digit = any_digit;
  if (any_digit && value <= 0xFFFF) {
    read.value = Number::Decimal(
        static_cast<std::int16_t>(static_cast<std::uint16_t>(value)), 0);
  }
  return read;
}

}  // namespace

int Number::CompareWith(std::int64_t whole) const {
  const bool whole_negative = whole < 0;
  const std::uint64_t magnitude = whole_negative
                                      ? 0 - static_cast<std::uint64_t>(whole)
                                      : static_cast<std::uint64_t>(whole);
  if (digits_ == 0 && !saturated_) {
    return whole == 0 ? 0 : whole_negative ? 1 : -1;
  }
  if (whole == 0 || negative_ != whole_negative) return negative_ ? -1 : 1;
  // The same sign: the magnitudes decide, the order turned for a minus.
  const int sign = negative_ ? -1 : 1;
  if (saturated_) return sign;  // 2^127 is above every 64-bit whole.
  // A whole number below 10^18 (as a connect rate is): compared as it is.
  if (exponent_ >= 0 && exponent_ < 18 &&
      digits_ < PowerOfTen(18 - exponent_)) {
    const std::uint64_t mine = digits_ * PowerOfTen(exponent_);
    if (mine == magnitude) return 0;
    return mine > magnitude ? sign : -sign;
  }
  // digits_ * 10^exponent_ lies in [10^(position-1), 10^position).
  const int count = DigitCount(digits_);
  const long position = count + static_cast<long>(exponent_);
  const int whole_count = DigitCount(magnitude);
  if (position != whole_count) return position > whole_count ? sign : -sign;
  // Both below 10^19 on one scale: the larger exponent's side times a power
  // of ten fits 64 bits exactly.
  std::uint64_t mine = digits_;
  std::uint64_t theirs = magnitude;
  if (exponent_ >= 0) {
    mine *= PowerOfTen(exponent_);
  } else {
    theirs *= PowerOfTen(-exponent_);
  }
  if (mine == theirs) return 0;
  return mine > theirs ? sign : -sign;
}

NumberRead ReadNumber(std::string_view text) {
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
  // Leading zeros are none; a digit past the 18th only moves the point.
  std::uint64_t digits = 0;
  int count = 0;
  int exponent = 0;
  auto digit_at = [&text](std::size_t i) {
    return i < text.size() && IsDigit(static_cast<unsigned char>(text[i]));
  };
  const std::size_t whole_begin = at;
  for (; digit_at(at); ++at) {
    if (count == 0 && text[at] == '0') continue;
    if (count < kMaxSignificantDigits) {
      digits = digits * 10 + static_cast<unsigned>(text[at] - '0');
      ++count;
    } else {
      ++exponent;
    }
  }
  bool any_digit = at > whole_begin;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction_begin = ++at;
    for (; digit_at(at); ++at) {
      if (count == kMaxSignificantDigits) continue;
      if (count > 0 || text[at] != '0') {
        digits = digits * 10 + static_cast<unsigned>(text[at] - '0');
        ++count;
      }
      --exponent;
    }
    any_digit = any_digit || at > fraction_begin;
  }
  NumberRead read;
  read.any_digit = any_digit;
  read.decimal_end = at;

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

  if (!any_digit || digits == 0) return read;

  // digits has `count` digits, so the value lies in
  // [10^(count-1+exponent), 10^(count+exponent)).
  const int magnitude = count + exponent;
  if (magnitude - 1 >= kOverflowDecimalExponent) {
    read.value = Number::Saturated(negative);
    return read;
  }
  if (magnitude <= kUnderflowDecimalExponent) return read;
  Number& number = read.value;
  number.negative_ = negative;
  number.digits_ = digits;
  number.exponent_ = exponent;
  number.Normalise();
  return read;
}

Number TextToNumber(std::string_view text) { return ReadNumber(text).value; }

}  // namespace ziri
