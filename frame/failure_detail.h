// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The line that follows an error report and says in words what failed:
// "ziri: STEP (NAME): CAUSE", with the step's description, the file or
// directory it worked on and the cause, which the error stop is handed.
#ifndef ZIRI_FRAME_FAILURE_DETAIL_H_
#define ZIRI_FRAME_FAILURE_DETAIL_H_

#include <cstddef>
#include <string_view>

#include "frame/error_numbers.h"
#include "frame/locations.h"
#include "safefile/failure.h"

namespace ziri {

// Room for the longest line that FormatCauseLine writes.
inline constexpr std::size_t kMaxCauseLine = 1024;

// Writes the line for a report of `error` at `location` about `name` (none
// when empty) into `out`, which holds kMaxCauseLine bytes, and returns its
// length. Bytes of the name below 0x20, 0x7f and the C1 controls 0x80 to
// 0x9f, alone or after 0xc2 (their UTF-8 form, both bytes), are shown
// escaped (\n, \t, \r, \xHH), so that a name can neither forge a line nor
// send terminal controls; valid UTF-8 of other characters is shown as it
// is. Only its first kMaxNameShown bytes are shown. Without a
// `cause` the error number's meaning stands in.
std::size_t FormatCauseLine(ErrorNumber error, Location location,
                            std::string_view name, std::string_view cause,
                            char* out);

// Writes the warning that the file `name`, replaced, had `names` names, of
// which the others keep the old bytes, into `out` (kMaxCauseLine bytes);
// returns its length. The name is escaped as in FormatCauseLine.
std::size_t FormatOtherNamesWarning(std::string_view name, unsigned long names,
                                    char* out);

// Building another line of this form in `out` (kMaxCauseLine bytes), of
// which `*at` are taken: text as it is, text escaped as a name is, each as
// far as it fits; then the line end, which always fits (it takes the last
// byte if need be), returning the line's length.
void PutLineText(char* out, std::size_t* at, std::string_view text);
void PutLineEscaped(char* out, std::size_t* at, std::string_view text);
std::size_t EndMessageLine(char* out, std::size_t at);

}  // namespace ziri

#endif  // ZIRI_FRAME_FAILURE_DETAIL_H_
