// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/front_state.h"

namespace ziri {

constinit FrontState g_front;
RunNotes& g_run_notes = g_front.notes;

}  // namespace ziri
