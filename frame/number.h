// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The numeric value of a text: the longest leading number, read by the
// program's own grammar, never failing.
#ifndef ZIRI_FRAME_NUMBER_H_
#define ZIRI_FRAME_NUMBER_H_

#include <string_view>

namespace ziri {

// Returns the value of the number at the start of `text`, after blanks, tabs
// and LFs. Decimal: one optional sign, digits with at most one point, an
// optional exponent after E, e, D or d (its magnitude capped at 9999). At
// most 18 significant digits count; later ones before the point only scale.
// A magnitude of 1E4932 or more gives 2^127 with the sign, one below 1E-4933
// gives 0. "&H", "&O" or "&Q", "&B" and a bare "&" read a hexadecimal,
// octal, octal or binary integer as signed 16 bits; 0 when it has no digits
// or does not fit 16 bits. Anything without a leading number is 0.
long double TextToNumber(std::string_view text);

}  // namespace ziri

#endif  // ZIRI_FRAME_NUMBER_H_
