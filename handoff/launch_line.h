// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The connect rate by the rate mode, and the launch line built from it.
#ifndef ZIRI_HANDOFF_LAUNCH_LINE_H_
#define ZIRI_HANDOFF_LAUNCH_LINE_H_

#include "frame/locations.h"
#include "frame/text.h"

namespace ziri {

// With the rate mode "3" (exactly), turns 7200 into 9600, 12000 into 14400,
// 16800 into 19200 and any rate whose numeric value exceeds 19200 into
// 38400; with any other rate mode leaves the rate alone, and notes one
// that is not "4" or empty (NoteRateMode) for its warning.
void NormaliseRate(const Text& rate_mode, Text& connect_rate);

enum class LaunchForm {
  kPlain,  // No error correction.
  kMnp,
};

// Returns "WILDCAT /B " + rate + " " + pass-through (plain form) or
// "WILDCAT /B " + rate + "MNP " + pass-through (MNP form). Stops the run
// with error 15 at `location` when that exceeds the text limit.
Text ComposeLaunchLine(const Text& connect_rate, const Text& pass_through,
                       LaunchForm form, Location location);

}  // namespace ziri

#endif  // ZIRI_HANDOFF_LAUNCH_LINE_H_
