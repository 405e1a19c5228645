// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/run_notes.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "frame/batch_name.h"
#include "frame/failure_detail.h"
#include "frame/field_scan.h"
#include "frame/number.h"
#include "frame/text_value.h"
#include "host/console.h"
#include "safefile/name_grammar.h"

namespace ziri {
namespace {

constexpr std::string_view kBlank = " ";
constexpr int kCommandFields = 4;

// How the command text fell into fields, as far as the lines need it.
struct Shape {
  // Fields 1 to 4 and the first one dropped (5), each with the argument it
  // came from (from 1); an empty view and 0 where there is none.
  std::string_view field[kCommandFields + 2] = {};
  int source[kCommandFields + 2] = {};
  // How many fields arguments 1 to 5 became.
  int pieces[kCommandFields + 2] = {};
  int total = 0;  // Fields of the command text, also those dropped.
};

std::string_view Argument(int number) {
  return g_run_notes.arguments[number - 1];
}

// The fields of the command text, argument by argument, cut as SplitFields
// cuts it (ForEachField): the command text joins the arguments by blanks,
// so no field spans two of them.
Shape ShapeOfArguments() {
  Shape shape;
  for (int number = 1; number <= g_run_notes.argument_count; ++number) {
    ForEachField(Argument(number), kBlank, [&](std::string_view field) {
      ++shape.total;
      if (shape.total <= kCommandFields + 1) {
        shape.field[shape.total] = field;
        shape.source[shape.total] = number;
      }
      if (number <= kCommandFields + 1) ++shape.pieces[number];
      return true;
    });
  }
  return shape;
}

// The first argument (1 to 4) that did not become one field, where that
// changed the fields: one that became none with a field after it, or one
// that became several; 0 for none.
int ArgumentThatChangedTheFields(const Shape& shape) {
  const int last = std::min(g_run_notes.argument_count, kCommandFields);
  for (int number = 1; number <= last; ++number) {
    if (shape.pieces[number] == 1) continue;
    // The arguments before it became one field each: field `number` is the
    // first one after it.
    if (shape.pieces[number] > 1 || shape.total >= number) return number;
    return 0;  // Empty, and so are all after it.
  }
  return 0;
}

// The first argument that became no field; 0 for none.
int FirstEmptyArgument(const Shape& shape) {
  for (int number = 1; number <= kCommandFields + 1; ++number) {
    if (number > g_run_notes.argument_count) break;
    if (shape.pieces[number] == 0) return number;
  }
  return 0;
}

// The first argument (1 to 4) that became more than one field; 0 for none.
int FirstSplitArgument(const Shape& shape) {
  const int last = std::min(g_run_notes.argument_count, kCommandFields);
  for (int number = 1; number <= last; ++number) {
    if (shape.pieces[number] > 1) return number;
  }
  return 0;
}

// What the user typed or the file held, in quotes: cut and escaped.
void PutQuoted(char* out, std::size_t* at, std::string_view text) {
  PutLineText(out, at, "'");
  PutLineEscaped(out, at, text.substr(0, kMaxNameShown));
  PutLineText(out, at, "'");
}

void PutNumber(char* out, std::size_t* at, long long number) {
  char digits[20];  // Every long long: a sign and 19 digits.
  auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  PutLineText(out, at, std::string_view(digits, end - digits));
}

void PutArgumentNumber(char* out, std::size_t* at, int number) {
  PutLineText(out, at, "argument ");
  PutNumber(out, at, number);
}

// "argument N is empty, so the fields after it moved left", or for one of
// blanks only "argument N, '  ', holds only blanks, so ...".
void PutEmptyArgument(char* out, std::size_t* at, int number) {
  PutArgumentNumber(out, at, number);
  std::string_view argument = Argument(number);
  if (argument.empty()) {
    PutLineText(out, at, " is empty");
  } else {
    PutLineText(out, at, ", ");
    PutQuoted(out, at, argument);
    PutLineText(out, at, ", holds only blanks");
  }
  PutLineText(out, at, ", so the fields after it moved left");
}

// "argument N, 'a b', became the fields 'a' and 'b' (arguments are joined
// and split at blanks)".
void PutSplitArgument(char* out, std::size_t* at, int number) {
  std::string_view argument = Argument(number);
  PutArgumentNumber(out, at, number);
  PutLineText(out, at, ", ");
  PutQuoted(out, at, argument);
  PutLineText(out, at, ", became the fields ");
  int fields = 0;
  ForEachField(argument, kBlank, [&](std::string_view) {
    ++fields;
    return true;
  });
  int shown = 0;
  ForEachField(argument, kBlank, [&](std::string_view field) {
    ++shown;
    if (shown > 1) PutLineText(out, at, shown == fields ? " and " : ", ");
    PutQuoted(out, at, field);
    return true;
  });
  PutLineText(out, at, " (arguments are joined and split at blanks)");
}

// What to give instead of a field that held a blank, by the field.
std::string_view WithoutBlanks(int number) {
  switch (number) {
    case 1:
      return "name the directory without blanks, for instance through a "
             "symbolic link";
    case 2:
      return "give the keyword without blanks";
    case 3:
      return "give the rate mode without blanks";
    default:
      return "give the suffix without blanks";
  }
}

// ", rate mode 'R', batch ZIRIS.BAT" as the run wrote it: the batch's name
// as the file-name rules hand it to the file system, which upper-case a to
// z alone (ApplyFileNameRules, dos_name.h), not the code-page letters of
// UpperCaseText.
void PutRateModeAndBatch(char* out, std::size_t* at, const Shape& shape) {
  if (!shape.field[3].empty()) {
    PutLineText(out, at, "rate mode ");
    PutQuoted(out, at, shape.field[3]);
    PutLineText(out, at, ", ");
  }
  PutLineText(out, at, "batch ");
  PutLaunchBatchName(shape.field[4], [&](std::string_view piece, Location) {
    char ruled[kMaxNameShown];
    const std::size_t length = std::min(piece.size(), kMaxNameShown);
    for (std::size_t i = 0; i < length; ++i) ruled[i] = UpperAscii(piece[i]);
    PutLineEscaped(out, at, std::string_view(ruled, length));
  });
}

bool IsDigit(std::string_view text, std::size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// True when the decimal number that the grammar read at the start of
// `text` stops at a comma between two digits, as "14,400" is read as 14.
bool StopsAtComma(std::string_view text, const NumberRead& read) {
  const std::size_t at = read.decimal_end;
  return at > 0 && at < text.size() && text[at] == ',' &&
         IsDigit(text, at - 1) && IsDigit(text, at + 1);
}

// `value` as the grammar read it, from its exact digits: a whole number in
// digits, else with up to six decimals (rounded half up), times a power of
// ten ("E") where it is 1E18 or more, or below 1E-4.
void PutValue(char* out, std::size_t* at, Number value) {
  constexpr std::uint64_t kMillion = 1000000;
  // 2^127, to the 18 digits that a number of the grammar keeps.
  std::uint64_t digits =
      value.saturated() ? 170141183460469231u : value.digits();
  int exponent = value.saturated() ? 21 : value.exponent();
  if (digits == 0) {
    PutLineText(out, at, "0");
    return;
  }
  if (value.negative()) PutLineText(out, at, "-");
  const int length = DigitCount(digits);
  int magnitude = length - 1 + exponent;  // Of the first digit.
  std::uint64_t whole = 0;
  std::uint64_t fraction = 0;  // In millionths.
  const bool scientific = magnitude >= 18 || magnitude < -4;
  if (scientific) {
    // One digit before the point: the digits as millionths of it.
    const int shift = length - 1 - 6;
    std::uint64_t scaled =
        shift > 0 ? (digits + PowerOfTen(shift) / 2) / PowerOfTen(shift)
                  : digits * PowerOfTen(-shift);
    if (scaled == 10 * kMillion) {
      scaled = kMillion;
      ++magnitude;
    }
    whole = scaled / kMillion;
    fraction = scaled % kMillion;
  } else if (exponent >= 0) {
    whole = digits * PowerOfTen(exponent);
  } else {
    const int places = -exponent;
    const std::uint64_t rest =
        places < 19 ? digits % PowerOfTen(places) : digits;
    whole = places < 19 ? digits / PowerOfTen(places) : 0;
    if (places > 6) {
      const std::uint64_t unit = PowerOfTen(places - 6);
      fraction = rest / unit + (rest % unit >= unit / 2 ? 1 : 0);
    } else {
      fraction = rest * PowerOfTen(6 - places);
    }
    if (fraction == kMillion) {
      ++whole;
      fraction = 0;
    }
  }
  PutNumber(out, at, static_cast<long long>(whole));
  if (fraction > 0) {
    char decimals[6];
    int shown = 6;
    for (int i = 5; i >= 0; --i, fraction /= 10) {
      decimals[i] = static_cast<char>('0' + fraction % 10);
    }
    while (decimals[shown - 1] == '0') --shown;
    PutLineText(out, at, ".");
    PutLineText(out, at, std::string_view(decimals, shown));
  }
  if (scientific) {
    PutLineText(out, at, "E");
    PutNumber(out, at, magnitude);
  }
}

// What the DOS shell running the batch makes of `byte` (one of
// kShellBytes).
std::string_view ShellMeaning(char byte) {
  switch (byte) {
    case '|':
      return ", which the DOS shell running the batch takes as a pipe";
    case '<':
    case '>':
      return ", which the DOS shell running the batch takes as a redirection";
    case '%':
      return ", which the DOS shell running the batch takes as the start of "
             "a variable";
    default:
      return ", a control byte that the batch carries raw";
  }
}

// Bytes that the DOS shell acts on in a batch line: "|", "<", ">", "%",
// and the control bytes, which the batch would carry raw; also "," where
// `comma` (a connect rate's number stops there).
constexpr bool IsShellByte(unsigned char c, bool comma) {
  return c < 0x20 || c == 0x7f || c == '|' || c == '<' || c == '>' ||
         c == '%' || (comma && c == ',');
}

// Whether a long text holds such a byte (the comma aside), sixteen bytes at
// a time: a pass-through field may be 32,000 bytes.
bool AnyShellByteInLong(std::string_view text) {
  // Sixteen bytes compared at once: each comparison gives 0xff where it
  // holds.
  using Bytes = unsigned char __attribute__((vector_size(16)));
  Bytes hits = {};
  std::size_t at = 0;
  for (; at + sizeof(Bytes) <= text.size(); at += sizeof(Bytes)) {
    Bytes c;
    std::memcpy(&c, text.data() + at, sizeof c);
    hits |= (Bytes)((c < 0x20) | (c == 0x7f) | (c == '|') | (c == '<') |
                    (c == '>') | (c == '%'));
  }
  for (std::size_t i = 0; i < sizeof hits; ++i) {
    if (hits[i] != 0) return true;
  }
  for (; at < text.size(); ++at) {
    if (IsShellByte(static_cast<unsigned char>(text[at]), false)) return true;
  }
  return false;
}

// Whether a text holds such a byte, by a table: byte by byte for a short
// text, and for a long one (the comma aside) by AnyShellByteInLong.
struct BatchBytes {
  static constexpr std::size_t kLong = 64;
  bool comma;
  bool marked[256] = {};
  constexpr explicit BatchBytes(bool with_comma) : comma(with_comma) {
    for (int c = 0; c < 256; ++c) marked[c] = IsShellByte(c, comma);
  }
  bool Any(std::string_view text) const {
    if (!comma && text.size() >= kLong) return AnyShellByteInLong(text);
    return AnyShort(text);
  }
  // Byte by byte whatever the length, for a text that is short as a rule.
  bool AnyShort(std::string_view text) const {
    for (unsigned char c : text) {
      if (marked[c]) return true;
    }
    return false;
  }
};
constexpr BatchBytes kShellBytes(false);
constexpr BatchBytes kShellOrCommaBytes(true);

// Notes field `field` of the hand-off line in batch field `slot` where it
// holds a byte of kShellBytes.
void NoteBatchField(int slot, std::string_view text, int field) {
  for (char c : text) {
    if (!kShellBytes.marked[static_cast<unsigned char>(c)]) continue;
    BatchFieldNote& note = g_run_notes.batch_fields[slot];
    note.field = field;
    note.byte = c;
    note.length = std::min(text.size(), kMaxNameShown);
    std::memcpy(note.text, text.data(), note.length);
    return;
  }
}

template <typename Format>
void WriteLine(Format format) {
  char line[kMaxCauseLine];
  if (std::size_t length = format(line); length > 0) {
    host::WriteStandardErrorDiscardingStatus(std::string_view(line, length));
  }
}

}  // namespace

void NoteArguments(int argc, const char* const* argv) {
  g_run_notes.arguments = argv + 1;
  g_run_notes.argument_count = argc - 1;
}

void NoteArgumentsKept(bool kept) { g_run_notes.arguments_kept = kept; }

void ForgetRunNotes() {
  g_run_notes.arguments = nullptr;
  g_run_notes.argument_count = 0;
  g_run_notes.arguments_kept = false;
  g_run_notes.rate = RateAsRead::kNumber;
  g_run_notes.rate_mode_other = false;
  g_run_notes.batch_fields[0].field = g_run_notes.batch_fields[1].field = 0;
}

void NoteRateMode(std::string_view mode) {
  if (!mode.empty() && !TextEquals(mode, "3") && !TextEquals(mode, "4")) {
    g_run_notes.rate_mode_other = true;
  }
}

void NoteConnectRate(std::string_view field, bool present, int number) {
  if (present && IsDigit(field, 0) && !kShellOrCommaBytes.AnyShort(field)) {
    g_run_notes.rate = RateAsRead::kNumber;
    return;
  }
  g_run_notes.rate = present ? RateAsRead::kOther : RateAsRead::kMissing;
  g_run_notes.rate_field = number;
  g_run_notes.rate_length = std::min(field.size(), kMaxNameShown);
  std::memcpy(g_run_notes.rate_text, field.data(), g_run_notes.rate_length);
}

void NoteBatchFields(std::string_view rate, int rate_field,
                     std::string_view pass_through, int pass_field) {
  if (g_run_notes.rate != RateAsRead::kNumber) {
    NoteBatchField(0, rate, rate_field);
  }
  if (kShellBytes.Any(pass_through)) {
    NoteBatchField(1, pass_through, pass_field);
  }
}

std::size_t FormatKeywordNote(std::string_view keywords, char* out) {
  if (g_run_notes.arguments == nullptr) return 0;
  const Shape shape = ShapeOfArguments();
  std::size_t at = 0;
  if (shape.source[2] == 0) {
    PutLineText(out, &at, kUsageLine);
  } else {
    PutLineText(out, &at, "ziri: unknown mailer keyword ");
    PutQuoted(out, &at, shape.field[2]);
    PutLineText(out, &at, " (");
    PutLineText(out, &at, keywords);
    PutLineText(out, &at, ")");
  }
  return EndMessageLine(out, at);
}

std::size_t FormatKeywordFirstNote(bool (*is_keyword)(std::string_view),
                                   char* out) {
  if (g_run_notes.arguments == nullptr) return 0;
  const Shape shape = ShapeOfArguments();
  // Typed first: not moved there by an empty argument.
  if (shape.source[1] != 1 || !is_keyword(shape.field[1])) return 0;
  std::size_t at = 0;
  PutLineText(out, &at, "ziri: ");
  PutQuoted(out, &at, shape.field[1]);
  PutLineText(out, &at,
              ", given first, is a mailer keyword: OUTDIR comes first, then "
              "KEYWORD");
  return EndMessageLine(out, at);
}

std::size_t FormatArgumentNote(char* out) {
  if (g_run_notes.arguments == nullptr) return 0;
  const Shape shape = ShapeOfArguments();
  const int number = ArgumentThatChangedTheFields(shape);
  if (number == 0) return 0;
  std::size_t at = 0;
  PutLineText(out, &at, "ziri: ");
  if (shape.pieces[number] == 0) {
    PutEmptyArgument(out, &at, number);
  } else {
    PutSplitArgument(out, &at, number);
    PutLineText(out, &at, "; ");
    PutLineText(out, &at, WithoutBlanks(number));
  }
  return EndMessageLine(out, at);
}

std::size_t FormatOptionNote(char* out) {
  if (g_run_notes.arguments == nullptr) return 0;
  const Shape shape = ShapeOfArguments();
  const std::string_view directory = shape.field[1];
  if (!directory.starts_with('-')) return 0;
  std::size_t at = 0;
  PutLineText(out, &at, "ziri: ");
  PutQuoted(out, &at, directory);
  PutLineText(out, &at,
              " was taken as OUTDIR; the only options are --help, -h and "
              "--version");
  // An option with more after it is a field like any other.
  if (TextEquals(directory, "--help") || TextEquals(directory, "-h") ||
      TextEquals(directory, "--version")) {
    PutLineText(out, &at, ", each given alone");
  }
  return EndMessageLine(out, at);
}

namespace {

// A rate mode or suffix from a later argument than its own: the fields
// before it are fewer than the arguments, so one of these became none.
bool FieldsMovedLeft(const Shape& shape) {
  return (shape.source[3] > 3 && !shape.field[3].empty()) ||
         (shape.source[4] > 4 && !shape.field[4].empty());
}

// The split argument that the argument warning names with the fields it
// dropped; 0 where that warning says nothing of them.
int SplitThatDropped(const Shape& shape) {
  if (FieldsMovedLeft(shape) || shape.source[5] == 0) return 0;
  return FirstSplitArgument(shape);
}

// The fields from the fifth on, joined by one blank each, into `text`
// (kMaxNameShown bytes) as far as they fit; returns the length.
std::size_t FieldsLeftOut(char* text) {
  std::size_t length = 0;
  int count = 0;
  for (int number = 1; number <= g_run_notes.argument_count; ++number) {
    ForEachField(Argument(number), kBlank, [&](std::string_view field) {
      if (++count <= kCommandFields) return true;
      if (count > kCommandFields + 1 && length < kMaxNameShown) {
        text[length++] = kBlank[0];
      }
      const std::size_t n = std::min(field.size(), kMaxNameShown - length);
      std::memcpy(text + length, field.data(), n);
      length += n;
      return true;
    });
  }
  return length;
}

}  // namespace

std::size_t FormatArgumentWarning(char* out) {
  if (g_run_notes.arguments == nullptr || g_run_notes.arguments_kept) return 0;
  const Shape shape = ShapeOfArguments();
  std::size_t at = 0;
  PutLineText(out, &at, "ziri: warning: ");
  if (FieldsMovedLeft(shape)) {
    PutEmptyArgument(out, &at, FirstEmptyArgument(shape));
    PutLineText(out, &at, ": ");
  } else if (const int split = SplitThatDropped(shape); split > 0) {
    PutSplitArgument(out, &at, split);
    PutLineText(out, &at, ", so the fields from ");
    PutQuoted(out, &at, shape.field[5]);
    PutLineText(out, &at, " on were dropped: ");
  } else {
    return 0;
  }
  PutRateModeAndBatch(out, &at, shape);
  return EndMessageLine(out, at);
}

std::size_t FormatLeftOutWarning(char* out) {
  if (g_run_notes.arguments == nullptr || g_run_notes.arguments_kept) return 0;
  const Shape shape = ShapeOfArguments();
  if (shape.source[5] == 0 || SplitThatDropped(shape) > 0) return 0;
  char left_out[kMaxNameShown];
  const std::size_t length = FieldsLeftOut(left_out);
  std::size_t at = 0;
  PutLineText(out, &at, "ziri: warning: ");
  PutQuoted(out, &at, std::string_view(left_out, length));
  PutLineText(out, &at,
              " was left out (four fields at most: OUTDIR KEYWORD RATEMODE "
              "SUFFIX): ");
  PutRateModeAndBatch(out, &at, shape);
  return EndMessageLine(out, at);
}

std::size_t FormatRateModeWarning(char* out) {
  if (!g_run_notes.rate_mode_other || g_run_notes.arguments == nullptr) {
    return 0;
  }
  const Shape shape = ShapeOfArguments();
  std::size_t at = 0;
  PutLineText(out, &at, "ziri: warning: the rate mode is ");
  PutQuoted(out, &at, shape.field[3]);
  PutLineText(out, &at,
              ", so the connect rate is passed on as read (only 3 maps it)");
  return EndMessageLine(out, at);
}

std::size_t FormatConnectRateWarning(char* out) {
  std::size_t at = 0;
  switch (g_run_notes.rate) {
    case RateAsRead::kNumber:
      return 0;
    case RateAsRead::kMissing:
      PutLineText(out, &at,
                  "ziri: warning: the hand-off line has no connect rate (no "
                  "field ");
      PutNumber(out, &at, g_run_notes.rate_field);
      PutLineText(out, &at, ")");
      break;
    case RateAsRead::kOther: {
      const std::string_view rate(g_run_notes.rate_text,
                                  g_run_notes.rate_length);
      const bool digit_first = IsDigit(rate, 0);
      const NumberRead read = ReadNumber(rate);
      const bool comma = StopsAtComma(rate, read);
      // Kept for the batch's sake only: the number is what it shows.
      if (digit_first && !comma) return 0;
      PutLineText(out, &at, "ziri: warning: the connect rate (field ");
      PutNumber(out, &at, g_run_notes.rate_field);
      PutLineText(out, &at, " of the hand-off line) is ");
      PutQuoted(out, &at, rate);
      if (read.any_digit) {
        PutLineText(out, &at, ", read as ");
        PutValue(out, &at, read.value);
        if (comma) PutLineText(out, &at, " (a number stops at a comma)");
      } else {
        PutLineText(out, &at, ", not a number");
      }
      break;
    }
  }
  return EndMessageLine(out, at);
}

std::size_t FormatBatchFieldWarning(int slot, char* out) {
  const BatchFieldNote& note = g_run_notes.batch_fields[slot];
  if (note.field == 0) return 0;
  std::size_t at = 0;
  PutLineText(out, &at, "ziri: warning: field ");
  PutNumber(out, &at, note.field);
  PutLineText(out, &at, " of the hand-off line, ");
  PutQuoted(out, &at, std::string_view(note.text, note.length));
  PutLineText(out, &at, ", holds ");
  PutQuoted(out, &at, std::string_view(&note.byte, 1));
  PutLineText(out, &at, ShellMeaning(note.byte));
  PutLineText(out, &at, "; the hand-off file decides what the batch runs");
  return EndMessageLine(out, at);
}

void WriteKeywordNotes(std::string_view keywords,
                       bool (*is_keyword)(std::string_view)) {
  char line[kMaxCauseLine];
  if (std::size_t length = FormatKeywordNote(keywords, line); length > 0) {
    host::WriteStandardErrorDiscardingStatus(std::string_view(line, length));
  }
  if (std::size_t length = FormatKeywordFirstNote(is_keyword, line);
      length > 0) {
    host::WriteStandardErrorDiscardingStatus(std::string_view(line, length));
  }
  WriteArgumentNotes();
}

void WriteArgumentNotes() {
  WriteLine(FormatArgumentNote);
  WriteLine(FormatOptionNote);
}

void WriteRunWarnings() {
  // Most runs have nothing to say: then no line is formatted.
  if (g_run_notes.arguments_kept && g_run_notes.rate == RateAsRead::kNumber &&
      !g_run_notes.rate_mode_other && g_run_notes.batch_fields[0].field == 0 &&
      g_run_notes.batch_fields[1].field == 0) {
    return;
  }
  WriteLine(FormatArgumentWarning);
  WriteLine(FormatLeftOutWarning);
  WriteLine(FormatRateModeWarning);
  WriteLine(FormatConnectRateWarning);
  WriteLine([](char* out) { return FormatBatchFieldWarning(0, out); });
  WriteLine([](char* out) { return FormatBatchFieldWarning(1, out); });
}

}  // namespace ziri
