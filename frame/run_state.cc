// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "frame/run_state.h"

namespace ziri {

// Initialised when the program is built, so that a run spends nothing on
// it (set up when the program starts, it costs the typical run some 140
// instructions). clang before 15 cannot do that for libstdc++'s strings
// (its default constructor writes a union member clang does not take as
// active in a constant expression), so there it is set up at the start.
#if defined(__clang__) && __clang_major__ < 15
RunState g_run_state;
#else
constinit RunState g_run_state;
#endif
RunNotes& g_run_notes = g_run_state.notes;

}  // namespace ziri
