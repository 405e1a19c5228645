// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The mailer kinds: where each one's hand-off line keeps the connect rate,
// the pass-through field and the error-correction marker, and the one
// handler that reads a hand-off file by such a profile.
#ifndef ZIRI_HANDOFF_MAILER_H_
#define ZIRI_HANDOFF_MAILER_H_

#include <cstdint>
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

struct MailerProfile {
  std::string_view keyword;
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

// Returns the profile whose keyword equals `keyword` byte for byte, trying
// IM, FDNC, FDSW and FDML in that order; nullptr when none does.
const MailerProfile* FindMailerProfile(const Text& keyword);

// The profiles' keywords in the order they are tried, as a sentence shows
// them: "IM, FDNC, FDSW or FDML".
std::string_view MailerKeywordList();

// Reads the first line of the profile's hand-off file in the current
// directory ("dobbs" + `suffix` + ".bat" for a profile that says so) and
// returns the launch line built from it with `rate_mode`. Every failure is
// an error stop at the failing step, before any file is written.
Text HandleMailer(const MailerProfile& profile, const Text& rate_mode,
                  const Text& suffix);

}  // namespace ziri

#endif  // ZIRI_HANDOFF_MAILER_H_
