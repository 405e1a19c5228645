// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The line that follows an error report and says in words what failed:
// "ziri: STEP (NAME): CAUSE", with the step's description, the file or
// directory it worked on and the cause. The steps note the name and the
// cause as they go; the error stop writes the line.
#ifndef ZIRI_FRAME_FAILURE_DETAIL_H_
#define ZIRI_FRAME_FAILURE_DETAIL_H_

#include <cstddef>
#include <string_view>

#include "frame/error_numbers.h"
#include "frame/locations.h"

namespace ziri {

// The causes of the program's own refusals.
namespace cause {
inline constexpr std::string_view kIsDirectory = "is a directory";
inline constexpr std::string_view kReadOnly = "read-only";
inline constexpr std::string_view kEmptyName = "an empty name";
inline constexpr std::string_view kWildcard = "a name with * or ?";
inline constexpr std::string_view kNameTooLong = "name longer than 255 bytes";
inline constexpr std::string_view kDriveLetter = "a drive letter";
inline constexpr std::string_view kOthersLink = "another user's link";
inline constexpr std::string_view kOthersNode = "another user's FIFO or device";
inline constexpr std::string_view kNotTheirs =
    "not its owner's file in another user's directory";
inline constexpr std::string_view kMovedHere =
    "a file others may have moved here";
inline constexpr std::string_view kUntrustedLink =
    "a second name that anyone may have made";
inline constexpr std::string_view kChanged =
    "changed between the check and the open";
inline constexpr std::string_view kLocked = "locked by another process";
inline constexpr std::string_view kKeepsEntries =
    "a directory that keeps its entries (append-only or immutable)";
inline constexpr std::string_view kMountPoint = "a mount point";
inline constexpr std::string_view kNoHiddenName = "no free hidden name";
}  // namespace cause

// How much of a name a message shows.
inline constexpr std::size_t kMaxNameShown = 200;

// The file or directory that the current step works on, as the program
// resolved it (or as the command gave it); empty for none. Only its first
// kMaxNameShown bytes are kept. Forgets the cause noted before.
void NoteFailureName(std::string_view name);

// The cause of a failure about to be reported: one of `cause`, or the
// system's message for `err`.
void NoteCause(std::string_view refusal);
void NoteErrnoCause(int err);

// Forgets the name and the cause: the step they belong to is done.
void ForgetFailureDetail();

// Room for the longest line that FormatCauseLine writes.
inline constexpr std::size_t kMaxCauseLine = 1024;

// Writes the line for a report of `error` at `location` into `out`, which
// holds kMaxCauseLine bytes, and returns its length. Bytes of the name
// below 0x20 and 0x7f are shown escaped (\n, \t, \r, \xHH), so that a name
// can neither forge a line nor send terminal controls. Without a noted
// cause the error number's meaning stands in.
std::size_t FormatCauseLine(ErrorNumber error, Location location, char* out);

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
