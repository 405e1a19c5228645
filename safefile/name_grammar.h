// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// How a name is read: its ASCII letters compared without regard to case,
// and its components between separators ("\" or "/" in a DOS name, "/"
// alone in a symbolic link's target, which is spelt as it is).
#ifndef ZIRI_SAFEFILE_NAME_GRAMMAR_H_
#define ZIRI_SAFEFILE_NAME_GRAMMAR_H_

#include <cstddef>
#include <string_view>

namespace ziri {

// Each byte upper-cased as UpperAscii does it, looked up: one load a byte
// where the names of a listing are compared.
struct UpperAsciiTable {
  char upper[256] = {};
  constexpr UpperAsciiTable() {
    for (int c = 0; c < 256; ++c) {
      upper[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
    }
  }
};
inline constexpr UpperAsciiTable kUpperAscii;

// a to z upper-cased; every other byte as it is.
inline char UpperAscii(char c) {
  return kUpperAscii.upper[static_cast<unsigned char>(c)];
}

// A to Z lower-cased; every other byte as it is.
inline char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
}

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// True for a separator: "/", and "\" too unless `literal` (a link's target).
inline bool IsSeparator(char c, bool literal = false) {
  // "/" stands in for "\\" where that does not separate: one test a byte
  // once the choice is made outside a loop.
  return c == '/' || c == (literal ? '/' : '\\');
}

// The component that ends `text` before `*end`, which moves to its start;
// empty components are passed over. Empty when no component is left.
inline std::string_view TakeLastComponent(std::string_view text,
                                          std::size_t* end,
                                          bool literal = false) {
  std::size_t at = *end;
  while (at > 0 && IsSeparator(text[at - 1], literal)) --at;
  std::size_t begin = at;
  while (begin > 0 && !IsSeparator(text[begin - 1], literal)) --begin;
  *end = begin;
  return std::string_view(text.data() + begin, at - begin);
}

// The component that begins `text` at `*begin`, which moves past it; empty
// components are passed over. Empty when no component is left.
inline std::string_view TakeFirstComponent(std::string_view text,
                                           std::size_t* begin,
                                           bool literal = false) {
  std::size_t at = *begin;
  while (at < text.size() && IsSeparator(text[at], literal)) ++at;
  std::size_t end = at;
  while (end < text.size() && !IsSeparator(text[end], literal)) ++end;
  *begin = end;
  return std::string_view(text.data() + at, end - at);
}

}  // namespace ziri

#endif  // ZIRI_SAFEFILE_NAME_GRAMMAR_H_
