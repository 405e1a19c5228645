// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The lines that say in words how the command line was taken and what the
// hand-off line held, after the program's own messages: the keyword as
// typed and those there are, the argument that changed the fields, an
// OUTDIR that looks like an option, and the warnings of a run whose batch
// is written (a field moved by an empty argument, fields dropped after a
// split one, a connect rate that is no number). What they need is noted as
// the run goes, in one record: the arguments as given (not copied) and the
// connect rate as read; a line is made only where one is due.
//
// Every line has the cause line's form ("ziri: ...", at most kMaxCauseLine
// bytes); what the user typed or the hand-off file held is cut at
// kMaxNameShown bytes and escaped as a name is (see failure_detail.h).
#ifndef ZIRI_FRAME_RUN_NOTES_H_
#define ZIRI_FRAME_RUN_NOTES_H_

#include <cstddef>
#include <string_view>

#include "safefile/failure.h"

namespace ziri {

enum class RateAsRead { kNumber, kMissing, kOther };

// What the lines about the arguments and the connect rate need, noted as
// the run goes.
struct RunNotes {
  const char* const* arguments = nullptr;  // After the program name.
  int argument_count = 0;
  bool arguments_kept = false;
  RateAsRead rate = RateAsRead::kNumber;
  int rate_field = 0;
  // The first bytes of a rate that is no number.
  std::size_t rate_length = 0;
  char rate_text[kMaxNameShown] = {};
};

// The notes of the run, kept in the front's one state (front_state.h).
extern RunNotes& g_run_notes;

// Notes the arguments after the program name, `argv` of main with `argc`,
// as given; they must outlive the run (or the next ForgetRunNotes).
inline void NoteArguments(int argc, const char* const* argv) {
  g_run_notes.arguments = argv + 1;
  g_run_notes.argument_count = argc - 1;
}

// Notes whether each argument became one field and that field is the
// argument as it is; only then has a run that writes its batch nothing to
// say of the arguments, and nothing is looked at again.
inline void NoteArgumentsKept(bool kept) { g_run_notes.arguments_kept = kept; }

// Notes the connect rate, field `number` of the hand-off line, as read
// before any mapping, or that the line has no such field (`present`
// false). Nothing is kept of a rate that begins with a digit.
// Inline where the rate begins with a digit, as on every run that connects.
void NoteOtherConnectRate(std::string_view field, bool present, int number);
inline void NoteConnectRate(std::string_view field, bool present, int number) {
  if (present && !field.empty() && field[0] >= '0' && field[0] <= '9') {
    g_run_notes.rate = RateAsRead::kNumber;
    return;
  }
  NoteOtherConnectRate(field, present, number);
}

// Forgets all of it: the run is over.
inline void ForgetRunNotes() {
  g_run_notes.arguments = nullptr;
  g_run_notes.argument_count = 0;
  g_run_notes.arguments_kept = false;
  g_run_notes.rate = RateAsRead::kNumber;
}

// The lines as they are written below, each into `out` (kMaxCauseLine
// bytes), returning its length, 0 where none is due.
//
// The keyword as typed (field 2) with `keywords`, the list of those there
// are: "ziri: unknown mailer keyword 'XX' (IM, FDNC, FDSW or FDML)", or
// "ziri: no mailer keyword given".
std::size_t FormatKeywordNote(std::string_view keywords, char* out);
// The first argument that did not become one field where that changed the
// fields: one that is empty or only blanks, with a field after it; one
// that held a blank, with the fields it became and what to give instead.
std::size_t FormatArgumentNote(char* out);
// An OUTDIR (field 1) that begins with "-": the options there are.
std::size_t FormatOptionNote(char* out);
// For a run whose batch is written: an empty argument that moved a later
// one into the rate mode or the suffix, or a split argument after which
// fields past the fourth were dropped, with the rate mode and the batch.
std::size_t FormatArgumentWarning(char* out);
// A connect rate that is missing or does not begin with a digit.
std::size_t FormatConnectRateWarning(char* out);

// For a run that found no valid keyword, after "No valid mailer
// specified": the keyword note, then those of WriteArgumentNotes.
void WriteKeywordNotes(std::string_view keywords);

// For a run that writes no batch (no valid keyword, or an error stop after
// its cause line): the argument note and the option note, where due.
void WriteArgumentNotes();

// For a run whose batch is closed: the argument warning and the connect
// rate warning, where due (the check inline, as most runs have none).
void WriteDueRunWarnings();
inline void WriteRunWarnings() {
  if (!g_run_notes.arguments_kept || g_run_notes.rate != RateAsRead::kNumber) {
    WriteDueRunWarnings();
  }
}

}  // namespace ziri

#endif  // ZIRI_FRAME_RUN_NOTES_H_
