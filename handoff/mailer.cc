#include "handoff/mailer.h"

#include "frame/fields.h"
#include "frame/text_file.h"
#include "handoff/launch_line.h"
#include "output/launch_batch.h"

namespace ziri {
namespace {

using L = Location;

constexpr MailerProfile kProfiles[] = {
    {"IM",
     false,
     6,
     2,
     4,
     5,
     {"/", "/None"},
     2,
     {L::kImHandoffName, L::kImHandoffOpen, L::kImHandoffRead,
      L::kImHandoffClose, L::kImSplitHandoff, L::kImComposeLaunchLine}},
    // FDNC writes a fifth field only for an error-corrected call.
    {"FDNC",
     false,
     5,
     2,
     4,
     5,
     {"", ""},
     1,
     {L::kFdncHandoffName, L::kFdncHandoffOpen, L::kFdncHandoffRead,
      L::kFdncHandoffClose, L::kFdncSplitHandoff, L::kFdncComposeLaunchLine}},
    {"FDSW",
     false,
     6,
     2,
     4,
     6,
     {"/NONE", ""},
     1,
     {L::kFdswHandoffName, L::kFdswHandoffOpen, L::kFdswHandoffRead,
      L::kFdswHandoffClose, L::kFdswSplitHandoff, L::kFdswComposeLaunchLine}},
    {"FDML",
     true,
     6,
     2,
     4,
     6,
     {"/NONE", ""},
     1,
     {L::kFdmlHandoffName, L::kFdmlHandoffOpen, L::kFdmlHandoffRead,
      L::kFdmlHandoffClose, L::kFdmlSplitHandoff, L::kFdmlComposeLaunchLine}},
};

LaunchForm FormFor(const MailerProfile& profile, const Text& marker) {
  for (int i = 0; i < profile.plain_marker_count; ++i) {
    if (TextEquals(marker, profile.plain_markers[i])) return LaunchForm::kPlain;
  }
  return LaunchForm::kMnp;
}

}  // namespace

const MailerProfile* FindMailerProfile(const Text& keyword) {
  for (const MailerProfile& profile : kProfiles) {
    if (TextEquals(keyword, profile.keyword)) return &profile;
  }
  return nullptr;
}

void HandleMailer(const MailerProfile& profile, const Text& rate_mode,
                  const Text& suffix, const Text& output_directory) {
  const HandlerSteps& steps = profile.steps;
  Text handoff_name =
      profile.suffix_in_handoff_name
          ? ConcatText(ConcatText("dobbs", suffix, steps.handoff_name), ".bat",
                       steps.handoff_name)
          : MakeText("dobbs.bat", steps.handoff_name);

  // The hand-off file is closed before anything else happens, so a failure
  // while reading it leaves an earlier launch batch as it was.
  OpenForReading(kFileNumber, handoff_name, steps.open);
  Text handoff_line = ReadTextLine(kFileNumber, steps.read);
  CloseTextFile(kFileNumber, steps.close);

  FieldArray fields = MakeFieldArray(profile.field_limit, steps.split);
  std::int16_t count = 0;
  SplitFields(handoff_line, fields, profile.field_limit, count, " ",
              steps.split);

  Text connect_rate = std::move(fields[profile.rate_position]);
  const Text& pass_through = fields[profile.pass_through_position];
  const Text& marker = fields[profile.marker_position];

  NormaliseRate(rate_mode, connect_rate);
  Text launch_line = ComposeLaunchLine(connect_rate, pass_through,
                                       FormFor(profile, marker), steps.compose);
  WriteLaunchBatch(output_directory, suffix, launch_line);
}

}  // namespace ziri
