// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Other spellings of a keyword, for the tests that every mailer keyword is
// taken in any letter case.
#ifndef ZIRI_TESTS_SUPPORT_LETTER_CASE_H_
#define ZIRI_TESTS_SUPPORT_LETTER_CASE_H_

#include <cctype>
#include <string>
#include <string_view>

namespace ziri::testing {

// `text` with every ASCII letter in lower case.
inline std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower;
}

// `text` with its first letter kept, the second in lower case, and so on
// alternately ("FDSW" is "FdSw").
inline std::string MixedCase(std::string_view text) {
  std::string mixed(text);
  for (std::size_t i = 1; i < mixed.size(); i += 2) {
    mixed[i] =
        static_cast<char>(std::tolower(static_cast<unsigned char>(mixed[i])));
  }
  return mixed;
}

}  // namespace ziri::testing

#endif  // ZIRI_TESTS_SUPPORT_LETTER_CASE_H_
