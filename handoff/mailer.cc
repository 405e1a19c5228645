// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "handoff/mailer.h"

#include <cstdint>

#include "frame/fields.h"
#include "frame/run_notes.h"
#include "frame/text_file.h"
#include "handoff/launch_line.h"

namespace ziri {
namespace {

// True when every step of every profile has a location number in its
// profile's hundred, the hundred holds no other location, and no two
// profiles share one: an error report's number then tells the mailer, and
// the manual's LOCATIONS section lists each mailer's steps under a heading
// of its own.
constexpr bool EachProfileKeepsToItsHundred() {
  for (const MailerProfile& profile : kMailerProfiles) {
    for (const MailerProfile& other : kMailerProfiles) {
      if (&other != &profile &&
          other.location_hundred == profile.location_hundred) {
        return false;
      }
    }
    // The end of the hand-off name is a step only where the name holds the
    // suffix; every other member is one.
    const HandlerSteps& steps = profile.steps;
    const bool has_name_end = profile.suffix_in_handoff_name;
    if (!has_name_end && steps.handoff_name_end != Location{0}) return false;
    int unset = 0;
    for (Location location : StepLocations(steps)) {
      const auto number = static_cast<std::uint32_t>(location);
      if (number == 0) {
        ++unset;
      } else if (number / 100 !=
                 static_cast<std::uint32_t>(profile.location_hundred)) {
        return false;
      }
    }
    if (unset != (has_name_end ? 0 : 1)) return false;
    // And the hundred holds nothing but the profile's steps.
    for (const LocationEntry& entry : kLocationTable) {
      const auto number = static_cast<std::uint32_t>(entry.location);
      if (number / 100 !=
          static_cast<std::uint32_t>(profile.location_hundred)) {
        continue;
      }
      bool is_a_step = false;
      for (Location location : StepLocations(steps)) {
        is_a_step = is_a_step || location == entry.location;
      }
      if (!is_a_step) return false;
    }
  }
  return true;
}
static_assert(EachProfileKeepsToItsHundred(),
              "a profile's steps take location numbers of its own hundred");

LaunchForm FormFor(const MailerProfile& profile, const Text& marker) {
  for (int i = 0; i < profile.plain_marker_count; ++i) {
    if (TextEquals(marker, profile.plain_markers[i])) return LaunchForm::kPlain;
  }
  return LaunchForm::kMnp;
}

Text HandoffName(const MailerProfile& profile, const Text& suffix) {
  const HandlerSteps& steps = profile.steps;
  if (!profile.suffix_in_handoff_name) {
    return MakeText("dobbs.bat", steps.handoff_name);
  }
  Text name = ConcatText("dobbs", suffix, steps.handoff_name);
  AppendText(name, ".bat", steps.handoff_name_end);
  return name;
}

}  // namespace

const MailerProfile* FindMailerProfile(const Text& keyword) {
  for (const MailerProfile& profile : kMailerProfiles) {
    if (TextEquals(keyword, profile.keyword)) return &profile;
  }
  return nullptr;
}

bool IsMailerKeyword(std::string_view word) {
  for (const MailerProfile& profile : kMailerProfiles) {
    const std::string_view keyword = profile.keyword;
    bool same = word.size() == keyword.size();
    for (std::size_t i = 0; same && i < word.size(); ++i) {
      same = UpperCaseByte(word[i]) == keyword[i];
    }
    if (same) return true;
  }
  return false;
}

Text HandleMailer(const MailerProfile& profile, const Text& rate_mode,
                  const Text& suffix) {
  const HandlerSteps& steps = profile.steps;
  Text handoff_name = HandoffName(profile, suffix);

  // The hand-off file is closed before anything else happens, so a failure
  // while reading it leaves an earlier launch batch as it was.
  OpenForReading(kFileNumber, handoff_name, steps.open);
  Text handoff_line = ReadTextLine(kFileNumber, steps.read);
  CloseTextFile(kFileNumber, steps.close);

  FieldArray fields = MakeFieldArray(profile.field_limit, steps.field_array);
  std::int16_t count = 0;
  SplitFields(handoff_line, fields, profile.field_limit, count, " ",
              steps.split);

  // A rate that is no number still makes a batch, which the run ends with a
  // warning about.
  NoteConnectRate(fields[profile.rate_position], count >= profile.rate_position,
                  profile.rate_position);
  Text connect_rate = std::move(fields[profile.rate_position]);
  const Text& pass_through = fields[profile.pass_through_position];
  const Text& marker = fields[profile.marker_position];

  NormaliseRate(rate_mode, connect_rate);
  NoteBatchFields(connect_rate, profile.rate_position, pass_through,
                  profile.pass_through_position);
  return ComposeLaunchLine(connect_rate, pass_through, FormFor(profile, marker),
                           steps.compose);
}

}  // namespace ziri
