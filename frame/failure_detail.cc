// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/failure_detail.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace ziri {
namespace {

// A cause may show names, each escaped and cut as the line's own: it is
// cut only where the line is.
constexpr std::size_t kMaxCause = kMaxCauseLine;

// What an error number means where no step said more.
std::string_view MeaningOf(ErrorNumber error) {
  switch (error) {
    case ErrorNumber::kOutOfMemory:
      return "out of memory";
    case ErrorNumber::kStringTooLong:
      return "longer than 32,750 bytes";
    case ErrorNumber::kBadFileNumber:
      return "not an open file number";
    case ErrorNumber::kBadFileMode:
      return "a device that cannot be used this way";
    case ErrorNumber::kFileAlreadyOpen:
      return "the file number is in use";
    case ErrorNumber::kDiskFull:
      return "disk full";
    case ErrorNumber::kInputPastEnd:
      return "empty";
    case ErrorNumber::kFileNotFound:
      return "no such file";
    case ErrorNumber::kPathNotFound:
      return "no such directory";
    case ErrorNumber::kPathFileAccessError:
      return "access denied";
    case ErrorNumber::kTooManyFiles:
      return "too many open files";
    case ErrorNumber::kBadFileName:
      return "a bad file name";
    case ErrorNumber::kDeviceUnavailable:
      // Takes the wording from the refusal itself, so both ways of reporting a drive letter read
      // the same.
      return RefusalText(Refusal::kDriveLetter);
    case ErrorNumber::kDeviceNotSupported:
      return "a device this host does not have";
    // Numbers without a case of their own, such as kOutOfPaper or kDeviceIoError, end up here.
    default:
      return "failed";
  }
}

std::string_view StepOf(Location location) {
  for (const LocationEntry& entry : kLocationTable) {
    if (entry.location == location) return entry.step;
  }
  // A location without a table entry still yields a readable line.
  return "the run";
}

// Appends `text` to the line at `*at`, as far as it fits.
void Put(char* out, std::size_t* at, std::string_view text) {
  // `*at` must not exceed kMaxCauseLine, or the subtraction wraps around. At 1020, ten bytes of
  // text are cut to four; once the line is full, further calls copy nothing.
  std::size_t n = std::min(text.size(), kMaxCauseLine - *at);
  std::memcpy(out + *at, text.data(), n);
  *at += n;
}

// The length of the valid UTF-8 sequence of two or more bytes at the
// start of `text`; 0 where there is none.
std::size_t Utf8Length(std::string_view text) {
  auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  const unsigned lead = byte(0);
  std::size_t length;
  unsigned low = 0x80, high = 0xbf;  // The second byte's range.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

// Shows `text` with the bytes a terminal acts on escaped: those below 0x20,
// 0x7f, and the C1 controls 0x80 to 0x9f, alone or as UTF-8 (0xc2 before
// one). Valid UTF-8 of every other character stays as it is.
void PutEscaped(char* out, std::size_t* at, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1_pair = c == 0xc2 && i + 1 < text.size() &&
                         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                         static_cast<unsigned char>(text[i + 1]) <= 0x9f;
    if (c >= 0x80 && !c1_pair) {
      if (const std::size_t length = Utf8Length(text.substr(i)); length > 0) {
        Put(out, at, text.substr(i, length));
        i += length - 1;
        continue;
      }
    }
    char escaped[4] = {'\\', 0, 0, 0};
    std::size_t n = 2;
    if (c == '\n') {
      escaped[1] = 'n';
    } else if (c == '\t') {
      escaped[1] = 't';
    } else if (c == '\r') {
      escaped[1] = 'r';
    } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c1_pair) {
      escaped[1] = 'x';
      escaped[2] = kHex[c >> 4];
      escaped[3] = kHex[c & 0xf];
      n = 4;
    } else {
      escaped[0] = static_cast<char>(c);
      n = 1;
    }
    Put(out, at, std::string_view(escaped, n));
  }
}

// Ends the line at `at` and returns its length: the line end always fits,
// as it replaces the last byte if need be.
std::size_t EndLine(char* out, std::size_t at) {
  // A full line of 1024 bytes gives up its last one: the line end goes to index 1023 and the
  // length stays 1024.
  if (at == kMaxCauseLine) --at;
  out[at++] = '\n';
  return at;
}

}  // namespace

std::size_t FormatCauseLine(ErrorNumber error, Location location,
                            std::string_view name, std::string_view cause,
                            char* out) {
  std::size_t at = 0;
  Put(out, &at, "ziri: ");
  Put(out, &at, StepOf(location));
  if (!name.empty()) {
    Put(out, &at, " (");
    // The name is cut before it is escaped, so the limit counts its own bytes; each may take up to
    // four in the line.
    PutEscaped(out, &at, name.substr(0, kMaxNameShown));
    Put(out, &at, ")");
  }
  Put(out, &at, ": ");
  // The cause is cut but not escaped, unlike the name, so control bytes in it would reach the
  // output as they are.
  Put(out, &at, cause.empty() ? MeaningOf(error) : cause.substr(0, kMaxCause));
  return EndLine(out, at);
}

std::size_t FormatOtherNamesWarning(std::string_view name, unsigned long names,
                                    char* out) {
  char digits[24];
  // to_chars writes no terminating zero, so the length comes from the end pointer. A 64-bit count
  // has at most 20 digits, which fit in the 24 bytes.
  auto end = std::to_chars(digits, digits + sizeof digits, names).ptr;
  std::size_t at = 0;
  Put(out, &at, "ziri: warning: ");
  PutEscaped(out, &at, name.substr(0, kMaxNameShown));
  Put(out, &at, " had ");
  Put(out, &at, std::string_view(digits, end - digits));
  Put(out, &at,
      " names; the others keep the old batch (use a symbolic link instead)");
  return EndLine(out, at);
}

// Lets other callers build a line with the same bounds; they start with `*at` at 0 and pass it on
// from call to call.
void PutLineText(char* out, std::size_t* at, std::string_view text) {
  Put(out, at, text);
}

void PutLineEscaped(char* out, std::size_t* at, std::string_view text) {
  PutEscaped(out, at, text);
}

// Call this last and use the returned length, since no terminating zero is written.
std::size_t EndMessageLine(char* out, std::size_t at) {
  return EndLine(out, at);
}

}  // namespace ziri
