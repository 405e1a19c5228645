// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Location numbers: every step of the program that can fail has its own
// fixed, non-zero number, which an error stop shows after "pgm-ctr:". The
// numbers are part of the program's output; never renumber a step. The one
// list below defines the enumerators and the table of step descriptions, and
// a compile-time check keeps every number distinct and non-zero.
#ifndef ZIRI_FRAME_LOCATIONS_H_
#define ZIRI_FRAME_LOCATIONS_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace ziri {

// X(enumerator, number, step description). Grouped by hundreds: 1xx the
// command line, 2xx IM, 3xx FDNC, 4xx FDSW, 5xx FDML, 6xx the launch batch;
// a further mailer profile takes 7xx (the hundred its row names).
#define ZIRI_LOCATIONS(X)                                                      \
  X(kCommandText, 101, "joining the arguments into the command text")          \
  X(kSplitCommandText, 102, "splitting the command text into fields")          \
  X(kUpperCaseKeyword, 103, "upper-casing the mailer keyword")                 \
  X(kCommandFieldArray, 104, "creating the command-line field array")          \
                                                                               \
  X(kImHandoffName, 201, "IM: building the hand-off file name")                \
  X(kImHandoffOpen, 202, "IM: opening the hand-off file")                      \
  X(kImHandoffRead, 203, "IM: reading the hand-off line")                      \
  X(kImHandoffClose, 204, "IM: closing the hand-off file")                     \
  X(kImSplitHandoff, 205, "IM: splitting the hand-off line into fields")       \
  X(kImComposeLaunchLine, 206, "IM: composing the launch line")                \
  X(kImFieldArray, 207, "IM: creating the hand-off field array")               \
                                                                               \
  X(kFdncHandoffName, 301, "FDNC: building the hand-off file name")            \
  X(kFdncHandoffOpen, 302, "FDNC: opening the hand-off file")                  \
  X(kFdncHandoffRead, 303, "FDNC: reading the hand-off line")                  \
  X(kFdncHandoffClose, 304, "FDNC: closing the hand-off file")                 \
  X(kFdncSplitHandoff, 305, "FDNC: splitting the hand-off line into fields")   \
  X(kFdncComposeLaunchLine, 306, "FDNC: composing the launch line")            \
  X(kFdncFieldArray, 307, "FDNC: creating the hand-off field array")           \
                                                                               \
  X(kFdswHandoffName, 401, "FDSW: building the hand-off file name")            \
  X(kFdswHandoffOpen, 402, "FDSW: opening the hand-off file")                  \
  X(kFdswHandoffRead, 403, "FDSW: reading the hand-off line")                  \
  X(kFdswHandoffClose, 404, "FDSW: closing the hand-off file")                 \
  X(kFdswSplitHandoff, 405, "FDSW: splitting the hand-off line into fields")   \
  X(kFdswComposeLaunchLine, 406, "FDSW: composing the launch line")            \
  X(kFdswFieldArray, 407, "FDSW: creating the hand-off field array")           \
                                                                               \
  X(kFdmlHandoffName, 501, "FDML: joining \"dobbs\" and the suffix")           \
  X(kFdmlHandoffOpen, 502, "FDML: opening the hand-off file")                  \
  X(kFdmlHandoffRead, 503, "FDML: reading the hand-off line")                  \
  X(kFdmlHandoffClose, 504, "FDML: closing the hand-off file")                 \
  X(kFdmlSplitHandoff, 505, "FDML: splitting the hand-off line into fields")   \
  X(kFdmlComposeLaunchLine, 506, "FDML: composing the launch line")            \
  X(kFdmlFieldArray, 507, "FDML: creating the hand-off field array")           \
  X(kFdmlHandoffNameEnd, 508, "FDML: appending \".bat\" to the hand-off name") \
                                                                               \
  X(kBatchPath, 601, "joining OUTDIR and \"\\\"")                              \
  X(kBatchOpen, 602, "opening the launch batch for writing")                   \
  X(kBatchClose, 603, "closing the launch batch and putting it in place")      \
  X(kBatchPathPlainName, 604, "appending \"ZIRI.BAT\" to the batch path")      \
  X(kBatchPathStem, 605, "appending \"ZIRI\" to the batch path")               \
  X(kBatchPathSuffix, 606, "appending the suffix to the batch path")           \
  X(kBatchPathExtension, 607, "appending \".BAT\" to the batch path")          \
  X(kBatchLine1Text, 611, "writing line 1 (@ECHO OFF)")                        \
  X(kBatchLine1End, 612, "writing the CR LF of line 1")                        \
  X(kBatchLine2Text, 621, "writing line 2 (the launch line)")                  \
  X(kBatchLine2End, 622, "writing the CR LF of line 2")                        \
  X(kBatchLine3Text, 631, "writing line 3 (frame)")                            \
  X(kBatchLine3End, 632, "writing the CR LF of line 3")                        \
  X(kBatchLine4Text, 641, "writing line 4 (title)")                            \
  X(kBatchLine4End, 642, "writing the CR LF of line 4")                        \
  X(kBatchLine5Text, 651, "writing line 5 (credit)")                           \
  X(kBatchLine5End, 652, "writing the CR LF of line 5")                        \
  X(kBatchLine6Text, 661, "writing line 6 (frame)")                            \
  X(kBatchLine6End, 662, "writing the CR LF of line 6")

enum class Location : std::uint32_t {
#define ZIRI_LOCATION_ENUMERATOR(name, number, step) name = number,
  ZIRI_LOCATIONS(ZIRI_LOCATION_ENUMERATOR)
#undef ZIRI_LOCATION_ENUMERATOR
};

struct LocationEntry {
  Location location;
  std::string_view step;  // What the program was doing, for the manual.
};

// Every location in the order of the list, which is ascending.
inline constexpr LocationEntry kLocationTable[] = {
#define ZIRI_LOCATION_ENTRY(name, number, step) {Location::name, step},
    ZIRI_LOCATIONS(ZIRI_LOCATION_ENTRY)
#undef ZIRI_LOCATION_ENTRY
};

// True when every number of the table is non-zero and none repeats.
constexpr bool LocationsAreDistinctAndNonZero() {
  constexpr std::size_t kCount = std::size(kLocationTable);
  for (std::size_t i = 0; i < kCount; ++i) {
    if (kLocationTable[i].location == Location{0}) return false;
    for (std::size_t j = i + 1; j < kCount; ++j) {
      if (kLocationTable[i].location == kLocationTable[j].location) {
        return false;
      }
    }
  }
  return true;
}
static_assert(LocationsAreDistinctAndNonZero(),
              "each failing step needs a location number of its own");

// The two steps of writing one line: its text and its line end.
struct LineSteps {
  Location text;
  Location end;
};

}  // namespace ziri

#endif  // ZIRI_FRAME_LOCATIONS_H_
