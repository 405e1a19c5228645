// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The numeric value of a text: the longest leading number, read by the
// program's own grammar, never failing, and kept exactly as a decimal, so
// that it compares the same on every machine whatever its floating types.
#ifndef ZIRI_FRAME_NUMBER_H_
#define ZIRI_FRAME_NUMBER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ziri {

// 10^n for n from 0 to 19, every one exact in 64 bits.
inline constexpr std::uint64_t kPowersOfTen[] = {1ULL,
                                                 10ULL,
                                                 100ULL,
                                                 1000ULL,
                                                 10000ULL,
                                                 100000ULL,
                                                 1000000ULL,
                                                 10000000ULL,
                                                 100000000ULL,
                                                 1000000000ULL,
                                                 10000000000ULL,
                                                 100000000000ULL,
                                                 1000000000000ULL,
                                                 10000000000000ULL,
                                                 100000000000000ULL,
                                                 1000000000000000ULL,
                                                 10000000000000000ULL,
                                                 100000000000000000ULL,
                                                 1000000000000000000ULL,
                                                 10000000000000000000ULL};

// 10^`n`, for `n` from 0 to 19.
constexpr std::uint64_t PowerOfTen(int n) { return kPowersOfTen[n]; }

// The number of decimal digits of `n` (1 for 0).
constexpr int DigitCount(std::uint64_t n) {
  int count = 1;
  while (count < 20 && n >= PowerOfTen(count)) ++count;
  return count;
}

struct NumberRead;

// A value of the grammar, exactly: zero, a sign with up to 18 significant
// digits and a power of ten, or 2^127 with a sign (what every magnitude of
// 1E4932 or more gives).
class Number {
 public:
  // Zero.
  constexpr Number() = default;

  // `digits` * 10^`exponent`; |digits| below 10^18.
  static constexpr Number Decimal(std::int64_t digits, int exponent) {
    Number n;
    n.negative_ = digits < 0;
    n.digits_ = n.negative_ ? 0 - static_cast<std::uint64_t>(digits)
                            : static_cast<std::uint64_t>(digits);
    n.exponent_ = exponent;
    n.Normalise();
    return n;
  }

  // 2^127 with the sign.
  static constexpr Number Saturated(bool negative) {
    Number n;
    n.negative_ = negative;
    n.saturated_ = true;
    return n;
  }

  // Whether this is above, equal to or below `whole`: > 0, 0 or < 0,
  // compared exactly.
  int CompareWith(std::int64_t whole) const;

  // Its parts: the sign, whether it is 2^127, and otherwise the digits
  // (no trailing zeros, below 10^18) and the power of ten they are taken
  // to. Zero has no digits.
  constexpr bool negative() const { return negative_; }
  constexpr bool saturated() const { return saturated_; }
  constexpr std::uint64_t digits() const { return digits_; }
  constexpr int exponent() const { return exponent_; }

  // The same value (one form each: no trailing zeros in the digits).
  friend constexpr bool operator==(const Number&, const Number&) = default;

 private:
  // Trailing zeros of the digits moved into the exponent; zero is unsigned.
  constexpr void Normalise() {
    if (digits_ == 0) {
      negative_ = false;
      exponent_ = 0;
      return;
    }
    while (digits_ % 10 == 0) {
      digits_ /= 10;
      ++exponent_;
    }
  }

  friend NumberRead ReadNumber(std::string_view text);

  bool negative_ = false;
  bool saturated_ = false;
  std::uint64_t digits_ = 0;
  int exponent_ = 0;
};

// Returns the value of the number at the start of `text`, after blanks, tabs
// and LFs. Decimal: one optional sign, digits with at most one point, an
// optional exponent after E, e, D or d (its magnitude capped at 9999). At
// most 18 significant digits count; later ones before the point only scale.
// A magnitude of 1E4932 or more gives 2^127 with the sign, one below 1E-4933
// gives 0. "&H", "&O" or "&Q", "&B" and a bare "&" read a hexadecimal,
// octal, octal or binary integer as signed 16 bits; 0 when it has no digits
// or does not fit 16 bits. Anything without a leading number is 0.
Number TextToNumber(std::string_view text);

// What the grammar of TextToNumber read at the start of a text: the value,
// whether it found a digit (of the base, after "&"), and for a decimal
// number where its digits and point end, before any exponent (0 after "&").
struct NumberRead {
  Number value;
  bool any_digit = false;
  std::size_t decimal_end = 0;
};
NumberRead ReadNumber(std::string_view text);

}  // namespace ziri

#endif  // ZIRI_FRAME_NUMBER_H_
