// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The mailer kinds: where each one's hand-off line keeps the connect rate,
// the pass-through field and the error-correction marker, and the one
// handler that reads a hand-off file by such a profile.
#ifndef ZIRI_HANDOFF_MAILER_H_
#define ZIRI_HANDOFF_MAILER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "frame/locations.h"
#include "frame/text.h"

namespace ziri {

// The failing steps of one handler, each with its own location number.
struct HandlerSteps {
  Location handoff_name;
  // The join of ".bat" to "dobbs" + suffix; only a profile whose hand-off
  // name holds the suffix has it.
  Location handoff_name_end = {};
  Location open;
  Location read;
  Location close;
  Location field_array;
  Location split;
  Location compose;
};

// The locations of `steps` in the order of the struct. The end of the
// hand-off name is Location{0} where the profile has no such step.
constexpr std::array<Location, 8> StepLocations(const HandlerSteps& steps) {
  return {
      steps.handoff_name, steps.handoff_name_end, steps.open,  steps.read,
      steps.close,        steps.field_array,      steps.split, steps.compose};
}
static_assert(sizeof(HandlerSteps) ==
                  StepLocations(HandlerSteps{}).size() * sizeof(Location),
              "StepLocations lists every step of HandlerSteps");

struct MailerProfile {
  std::string_view keyword;
  // Its steps' location numbers are N00 to N99 for N here (see
  // frame/locations.h); no other profile has the same N. 1 is the command
  // line's and 6 the launch batch's: a new profile takes 7, then 8 and 9.
  int location_hundred = 0;
  // The hand-off file is "dobbs" + suffix + ".bat" when set, else "dobbs.bat".
  bool suffix_in_handoff_name = false;
  std::int16_t field_limit = 0;
  int rate_position = 0;
  int pass_through_position = 0;
  int marker_position = 0;
  // Marker values that select the plain launch line; the first
  // `plain_marker_count` entries are used. Any other marker selects MNP.
  std::string_view plain_markers[2] = {};
  int plain_marker_count = 0;
  HandlerSteps steps = {};
};

// The mailers, in the order FindMailerProfile tries them. The one list of
// them: the usage text, the handler, the tests and the installed man page
// (its keyword list, its hand-off table and a LOCATIONS block for a profile
// that man/ziri.1 lacks, see man/man_page.cc) read it; a profile's location
// numbers are rows of frame/locations.h in its own hundred. A new profile
// is its row here (appended: the order is the lookup's), its rows there, an
// example hand-off file under examples/ and its launch-line cases in
// handoff/mailer_test.cc, which wants cases of every profile.
inline constexpr MailerProfile kMailerProfiles[] = {
    {
        .keyword = "IM",
        .location_hundred = 2,
        .field_limit = 6,
        .rate_position = 2,
        .pass_through_position = 4,
        .marker_position = 5,
        .plain_markers = {"/", "/None"},
        .plain_marker_count = 2,
        .steps = {.handoff_name = Location::kImHandoffName,
                  .open = Location::kImHandoffOpen,
                  .read = Location::kImHandoffRead,
                  .close = Location::kImHandoffClose,
                  .field_array = Location::kImFieldArray,
                  .split = Location::kImSplitHandoff,
                  .compose = Location::kImComposeLaunchLine},
    },
    {
        // FDNC writes a fifth field only for an error-corrected call.
        .keyword = "FDNC",
        .location_hundred = 3,
        .field_limit = 5,
        .rate_position = 2,
        .pass_through_position = 4,
        .marker_position = 5,
        .plain_markers = {""},
        .plain_marker_count = 1,
        .steps = {.handoff_name = Location::kFdncHandoffName,
                  .open = Location::kFdncHandoffOpen,
                  .read = Location::kFdncHandoffRead,
                  .close = Location::kFdncHandoffClose,
                  .field_array = Location::kFdncFieldArray,
                  .split = Location::kFdncSplitHandoff,
                  .compose = Location::kFdncComposeLaunchLine},
    },
    {
        .keyword = "FDSW",
        .location_hundred = 4,
        .field_limit = 6,
        .rate_position = 2,
        .pass_through_position = 4,
        .marker_position = 6,
        .plain_markers = {"/NONE"},
        .plain_marker_count = 1,
        .steps = {.handoff_name = Location::kFdswHandoffName,
                  .open = Location::kFdswHandoffOpen,
                  .read = Location::kFdswHandoffRead,
                  .close = Location::kFdswHandoffClose,
                  .field_array = Location::kFdswFieldArray,
                  .split = Location::kFdswSplitHandoff,
                  .compose = Location::kFdswComposeLaunchLine},
    },
    {
        .keyword = "FDML",
        .location_hundred = 5,
        .suffix_in_handoff_name = true,
        .field_limit = 6,
        .rate_position = 2,
        .pass_through_position = 4,
        .marker_position = 6,
        .plain_markers = {"/NONE"},
        .plain_marker_count = 1,
        .steps = {.handoff_name = Location::kFdmlHandoffName,
                  .handoff_name_end = Location::kFdmlHandoffNameEnd,
                  .open = Location::kFdmlHandoffOpen,
                  .read = Location::kFdmlHandoffRead,
                  .close = Location::kFdmlHandoffClose,
                  .field_array = Location::kFdmlFieldArray,
                  .split = Location::kFdmlSplitHandoff,
                  .compose = Location::kFdmlComposeLaunchLine},
    },
};

// Returns the profile whose keyword equals `keyword` byte for byte, trying
// the profiles in the order of kMailerProfiles; nullptr when none does.
const MailerProfile* FindMailerProfile(const Text& keyword);

// True when `word` is a mailer keyword in any letter case: upper-cased as
// the keyword is (UpperCaseByte), without making a text.
bool IsMailerKeyword(std::string_view word);

namespace mailer_internal {

// Calls `put` with each piece of the keyword list in turn.
template <typename Put>
constexpr void PutKeywordList(Put put) {
  const std::size_t count = std::size(kMailerProfiles);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) put(i + 1 < count ? std::string_view(", ") : " or ");
    put(kMailerProfiles[i].keyword);
  }
}

constexpr std::size_t KeywordListLength() {
  std::size_t length = 0;
  PutKeywordList([&](std::string_view piece) { length += piece.size(); });
  return length;
}

// Joined when the program is compiled.
inline constexpr std::array<char, KeywordListLength()> kKeywordList = [] {
  std::array<char, KeywordListLength()> list{};
  std::size_t at = 0;
  PutKeywordList([&](std::string_view piece) {
    for (char c : piece) list[at++] = c;
  });
  return list;
}();

}  // namespace mailer_internal

// The profiles' keywords in the order they are tried, as a sentence shows
// them: "IM, FDNC, FDSW or FDML".
constexpr std::string_view MailerKeywordList() {
  return std::string_view(mailer_internal::kKeywordList.data(),
                          mailer_internal::kKeywordList.size());
}

// Reads the first line of the profile's hand-off file in the current
// directory ("dobbs" + `suffix` + ".bat" for a profile that says so) and
// returns the launch line built from it with `rate_mode`. Every failure is
// an error stop at the failing step, before any file is written.
Text HandleMailer(const MailerProfile& profile, const Text& rate_mode,
                  const Text& suffix);

}  // namespace ziri

#endif  // ZIRI_HANDOFF_MAILER_H_
