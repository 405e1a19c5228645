// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "handoff/mailer.h"

#include <array>
#include <cstddef>

#include "frame/fields.h"
#include "frame/run_notes.h"
#include "frame/text_file.h"
#include "handoff/launch_line.h"

namespace ziri {
namespace {

using L = Location;

constexpr MailerProfile kProfiles[] = {
    {
        .keyword = "IM",
        .field_limit = 6,
        .rate_position = 2,
        .pass_through_position = 4,
        .marker_position = 5,
        .plain_markers = {"/", "/None"},
        .plain_marker_count = 2,
        .steps = {.handoff_name = L::kImHandoffName,
                  .open = L::kImHandoffOpen,
                  .read = L::kImHandoffRead,
                  .close = L::kImHandoffClose,
                  .field_array = L::kImFieldArray,
                  .split = L::kImSplitHandoff,
                  .compose = L::kImComposeLaunchLine},
    },
    {
        // FDNC writes a fifth field only for an error-corrected call.
        .keyword = "FDNC",
        .field_limit = 5,
        .rate_position = 2,
        .pass_through_position = 4,
        .marker_position = 5,
        .plain_markers = {""},
        .plain_marker_count = 1,
        .steps = {.handoff_name = L::kFdncHandoffName,
                  .open = L::kFdncHandoffOpen,
                  .read = L::kFdncHandoffRead,
                  .close = L::kFdncHandoffClose,
                  .field_array = L::kFdncFieldArray,
                  .split = L::kFdncSplitHandoff,
                  .compose = L::kFdncComposeLaunchLine},
    },
    {
        .keyword = "FDSW",
        .field_limit = 6,
        .rate_position = 2,
        .pass_through_position = 4,
        .marker_position = 6,
        .plain_markers = {"/NONE"},
        .plain_marker_count = 1,
        .steps = {.handoff_name = L::kFdswHandoffName,
                  .open = L::kFdswHandoffOpen,
                  .read = L::kFdswHandoffRead,
                  .close = L::kFdswHandoffClose,
                  .field_array = L::kFdswFieldArray,
                  .split = L::kFdswSplitHandoff,
                  .compose = L::kFdswComposeLaunchLine},
    },
    {
        .keyword = "FDML",
        .suffix_in_handoff_name = true,
        .field_limit = 6,
        .rate_position = 2,
        .pass_through_position = 4,
        .marker_position = 6,
        .plain_markers = {"/NONE"},
        .plain_marker_count = 1,
        .steps = {.handoff_name = L::kFdmlHandoffName,
                  .handoff_name_end = L::kFdmlHandoffNameEnd,
                  .open = L::kFdmlHandoffOpen,
                  .read = L::kFdmlHandoffRead,
                  .close = L::kFdmlHandoffClose,
                  .field_array = L::kFdmlFieldArray,
                  .split = L::kFdmlSplitHandoff,
                  .compose = L::kFdmlComposeLaunchLine},
    },
};

// The keywords joined by ", ", the last by " or ", made once when the
// program is compiled.
constexpr std::string_view kListComma = ", ";
constexpr std::string_view kListOr = " or ";

constexpr std::size_t KeywordListLength() {
  std::size_t length = 0;
  for (std::size_t i = 0; i < std::size(kProfiles); ++i) {
    if (i > 0) {
      length +=
          i + 1 == std::size(kProfiles) ? kListOr.size() : kListComma.size();
    }
    length += kProfiles[i].keyword.size();
  }
  return length;
}

constexpr auto kKeywordList = [] {
  std::array<char, KeywordListLength()> list{};
  std::size_t at = 0;
  auto put = [&](std::string_view part) {
    for (char c : part) list[at++] = c;
  };
  for (std::size_t i = 0; i < std::size(kProfiles); ++i) {
    if (i > 0) put(i + 1 == std::size(kProfiles) ? kListOr : kListComma);
    put(kProfiles[i].keyword);
  }
  return list;
}();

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
  for (const MailerProfile& profile : kProfiles) {
    if (TextEquals(keyword, profile.keyword)) return &profile;
  }
  return nullptr;
}

std::string_view MailerKeywordList() {
  return std::string_view(kKeywordList.data(), kKeywordList.size());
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
  return ComposeLaunchLine(connect_rate, pass_through, FormFor(profile, marker),
                           steps.compose);
}

}  // namespace ziri
