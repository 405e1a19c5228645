// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/run_notes.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "frame/failure_detail.h"
#include "host/console.h"

namespace ziri {
namespace {

constexpr char kBlank = ' ';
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

// Calls `take` with each field of `argument`: its maximal runs of bytes
// other than the blank. The command text joins the arguments by blanks,
// so no field spans two of them.
template <typename Take>
void ForEachField(std::string_view argument, Take take) {
  std::size_t at = 0;
  while (at < argument.size()) {
    if (argument[at] == kBlank) {
      ++at;
      continue;
    }
    std::size_t end = std::min(argument.find(kBlank, at), argument.size());
    take(argument.substr(at, end - at));
    at = end;
  }
}

Shape ShapeOfArguments() {
  Shape shape;
  for (int number = 1; number <= g_run_notes.argument_count; ++number) {
    ForEachField(Argument(number), [&](std::string_view field) {
      ++shape.total;
      if (shape.total <= kCommandFields + 1) {
        shape.field[shape.total] = field;
        shape.source[shape.total] = number;
      }
      if (number <= kCommandFields + 1) ++shape.pieces[number];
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

void PutNumber(char* out, std::size_t* at, int number) {
  char digits[16];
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
  ForEachField(argument, [&](std::string_view) { ++fields; });
  int shown = 0;
  ForEachField(argument, [&](std::string_view field) {
    ++shown;
    if (shown > 1) PutLineText(out, at, shown == fields ? " and " : ", ");
    PutQuoted(out, at, field);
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
// takes the suffix upper-cased, as every name does.
void PutRateModeAndBatch(char* out, std::size_t* at, const Shape& shape) {
  if (!shape.field[3].empty()) {
    PutLineText(out, at, "rate mode ");
    PutQuoted(out, at, shape.field[3]);
    PutLineText(out, at, ", ");
  }
  char suffix[kMaxNameShown];
  const std::size_t length = std::min(shape.field[4].size(), kMaxNameShown);
  for (std::size_t i = 0; i < length; ++i) {
    const char c = shape.field[4][i];
    suffix[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  PutLineText(out, at, "batch ZIRI");
  PutLineEscaped(out, at, std::string_view(suffix, length));
  PutLineText(out, at, ".BAT");
}

void WriteLine(std::size_t (*format)(char*)) {
  char line[kMaxCauseLine];
  if (std::size_t length = format(line); length > 0) {
    host::WriteStandardErrorDiscardingStatus(std::string_view(line, length));
  }
}

}  // namespace

void NoteOtherConnectRate(std::string_view field, bool present, int number) {
  g_run_notes.rate = present ? RateAsRead::kOther : RateAsRead::kMissing;
  g_run_notes.rate_field = number;
  g_run_notes.rate_length = std::min(field.size(), kMaxNameShown);
  std::memcpy(g_run_notes.rate_text, field.data(), g_run_notes.rate_length);
}

std::size_t FormatKeywordNote(std::string_view keywords, char* out) {
  if (g_run_notes.arguments == nullptr) return 0;
  const Shape shape = ShapeOfArguments();
  std::size_t at = 0;
  if (shape.source[2] == 0) {
    PutLineText(out, &at, "ziri: no mailer keyword given");
  } else {
    PutLineText(out, &at, "ziri: unknown mailer keyword ");
    PutQuoted(out, &at, shape.field[2]);
    PutLineText(out, &at, " (");
    PutLineText(out, &at, keywords);
    PutLineText(out, &at, ")");
  }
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
  if (directory == "--help" || directory == "-h" || directory == "--version") {
    PutLineText(out, &at, ", each given alone");
  }
  return EndMessageLine(out, at);
}

std::size_t FormatArgumentWarning(char* out) {
  if (g_run_notes.arguments == nullptr || g_run_notes.arguments_kept) return 0;
  const Shape shape = ShapeOfArguments();
  std::size_t at = 0;
  PutLineText(out, &at, "ziri: warning: ");
  // A rate mode or suffix from a later argument than its own: the fields
  // before it are fewer than the arguments, so one of these became none.
  if ((shape.source[3] > 3 && !shape.field[3].empty()) ||
      (shape.source[4] > 4 && !shape.field[4].empty())) {
    PutEmptyArgument(out, &at, FirstEmptyArgument(shape));
    PutLineText(out, &at, ": ");
  } else if (const int split = FirstSplitArgument(shape);
             split > 0 && shape.source[5] > 0) {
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
    case RateAsRead::kOther:
      PutLineText(out, &at, "ziri: warning: the connect rate (field ");
      PutNumber(out, &at, g_run_notes.rate_field);
      PutLineText(out, &at, " of the hand-off line) is ");
      PutQuoted(
          out, &at,
          std::string_view(g_run_notes.rate_text, g_run_notes.rate_length));
      PutLineText(out, &at, ", not a number");
      break;
  }
  return EndMessageLine(out, at);
}

void WriteKeywordNotes(std::string_view keywords) {
  char line[kMaxCauseLine];
  if (std::size_t length = FormatKeywordNote(keywords, line); length > 0) {
    host::WriteStandardErrorDiscardingStatus(std::string_view(line, length));
  }
  WriteArgumentNotes();
}

void WriteArgumentNotes() {
  WriteLine(FormatArgumentNote);
  WriteLine(FormatOptionNote);
}

void WriteDueRunWarnings() {
  if (!g_run_notes.arguments_kept) WriteLine(FormatArgumentWarning);
  if (g_run_notes.rate != RateAsRead::kNumber)
    WriteLine(FormatConnectRateWarning);
}

}  // namespace ziri
