// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The lines that say in words how the command line was taken and what the
// hand-off line held, after the program's own messages: the keyword as
// typed and those there are, the argument that changed the fields, an
// OUTDIR that looks like an option, a keyword given first, and the warnings
// of a run whose batch is written (a field moved by an empty argument,
// fields dropped, a rate mode that maps nothing, a connect rate that is no
// number or not the number it looks like, a field the batch carries that
// the DOS shell acts on). What they need is noted as the run goes, in one
// record: the arguments as given (not copied), the connect rate as read and
// the fields the batch carries where they hold such a byte; a line is made
// only where one is due.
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

// The first line of the usage text, which also stands where no keyword
// was given.
inline constexpr std::string_view kUsageLine =
    "Usage: ziri OUTDIR KEYWORD [RATEMODE [SUFFIX]]";

// A field of the hand-off line that the batch carries, holding a byte that
// the DOS shell running the batch acts on: the field, the first such byte
// and the field's first bytes.
struct BatchFieldNote {
  int field = 0;
  char byte = 0;
  std::size_t length = 0;
  char text[kMaxNameShown] = {};
};

// What the lines about the arguments and the connect rate need, noted as
// the run goes.
struct RunNotes {
  const char* const* arguments = nullptr;  // After the program name.
  int argument_count = 0;
  bool arguments_kept = false;
  RateAsRead rate = RateAsRead::kNumber;
  int rate_field = 0;
  // The first bytes of a rate that is no number, or not one that a warning
  // may be due for.
  std::size_t rate_length = 0;
  char rate_text[kMaxNameShown] = {};
  // A rate mode that is not 3, 4 or empty.
  bool rate_mode_other = false;
  // The connect rate and the pass-through field, where they hold a byte
  // that the DOS shell acts on.
  BatchFieldNote batch_fields[2] = {};
};

// The notes of the run, kept in the run's program-wide state
// (run_state.h).
extern RunNotes& g_run_notes;

// Notes the arguments after the program name, `argv` of main with `argc`,
// as given; they must outlive the run (or the next ForgetRunNotes).
void NoteArguments(int argc, const char* const* argv);

// Notes whether each argument became one field and that field is the
// argument as it is; only then has a run that writes its batch nothing to
// say of the arguments, and nothing is looked at again.
void NoteArgumentsKept(bool kept);

// Notes the rate mode as given: one that is not 3, 4 or empty maps
// nothing. Called where the mode is found not to be 3.
void NoteRateMode(std::string_view mode);

// Notes the connect rate, field `number` of the hand-off line, as read
// before any mapping, or that the line has no such field (`present`
// false). Nothing is kept of a rate that begins with a digit and holds
// neither a comma nor a byte that the DOS shell acts on.
void NoteConnectRate(std::string_view field, bool present, int number);

// Notes the fields that the batch carries from the hand-off line: the
// connect rate as written (after any mapping), field `rate_field`, and the
// pass-through field, field `pass_field`, where either holds a byte that
// the DOS shell acts on (a control byte, "|", "<", ">" or "%"). The rate
// is looked at only where NoteConnectRate kept it (a rate noted as a
// number holds none, and a mapping writes only digits).
void NoteBatchFields(std::string_view rate, int rate_field,
                     std::string_view pass_through, int pass_field);

// Forgets all of it: the run is over.
void ForgetRunNotes();

// The lines as they are written below, each into `out` (kMaxCauseLine
// bytes), returning its length, 0 where none is due.
//
// The keyword as typed (field 2) with `keywords`, the list of those there
// are: "ziri: unknown mailer keyword 'XX' (IM, FDNC, FDSW or FDML)", or
// the usage line where none was given.
std::size_t FormatKeywordNote(std::string_view keywords, char* out);
// An OUTDIR (field 1) that `is_keyword` takes for a mailer keyword: the
// order of the fields.
std::size_t FormatKeywordFirstNote(bool (*is_keyword)(std::string_view),
                                   char* out);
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
// For a run whose batch is written: fields past the fourth dropped where
// the argument warning does not say so, naming what was left out.
std::size_t FormatLeftOutWarning(char* out);
// A rate mode that is not 3, 4 or empty: the rate is passed on as read.
std::size_t FormatRateModeWarning(char* out);
// A connect rate that is missing, is no number, or is read as another
// number than it shows: one that does not begin with a digit, or whose
// number stops at a comma between digits.
std::size_t FormatConnectRateWarning(char* out);
// Field `slot` of the batch fields (0 the connect rate, 1 the
// pass-through), where it holds a byte the DOS shell acts on.
std::size_t FormatBatchFieldWarning(int slot, char* out);

// For a run that found no valid keyword, after "No valid mailer
// specified": the keyword note, the note of a keyword given first
// (`is_keyword` tells one), then those of WriteArgumentNotes.
void WriteKeywordNotes(std::string_view keywords,
                       bool (*is_keyword)(std::string_view));

// For a run that writes no batch (no valid keyword, or an error stop after
// its cause line): the argument note and the option note, where due.
void WriteArgumentNotes();

// For a run whose batch is closed: the argument and left-out warnings, the
// rate mode's, the connect rate's and the batch fields', where due.
void WriteRunWarnings();

}  // namespace ziri

#endif  // ZIRI_FRAME_RUN_NOTES_H_
