// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// Text files by DOS rules, behind the one file number the program uses:
// lines end at CR (one LF after it is taken along), at a lone LF or at
// Ctrl-Z on input and get CR LF on output. Names are walked by the DOS name
// rules and judged on the objects that are then opened.
#ifndef ZIRI_FRAME_TEXT_FILE_H_
#define ZIRI_FRAME_TEXT_FILE_H_

#include <cstddef>
#include <string_view>

#include "frame/locations.h"
#include "frame/text.h"

namespace ziri {

// The one file number that the program uses.
inline constexpr int kFileNumber = 1;

// Opens the existing file `name` (DOS rules) for reading as `file_number`.
// From here until its line is read, Ctrl+C ends the run at once. Stops the
// run at `location`: 64 for a bad name, 53 when it does not exist, 76 for a
// missing directory, 75 for a directory or a file that may not be trusted
// where it is, 54 for an output device, 55 when the number is in use, 52
// for another number, and the mapped number of any other failure.
void OpenForReading(int file_number, const Text& name, Location location);

// Opens `name` for writing as `file_number`. Usually the lines go to a new
// file that CloseTextFile renames over the target, so that a failed run
// leaves the old target whole; a target with a trusted second name, or one
// whose owner cannot be given to a new file, or in a directory that takes
// no new entry, is written in place, and a failed run leaves it empty.
// Stops the run at `location` before anything is written: 75 for a
// directory, a read-only file or one that may not be trusted, 76 for a
// missing directory, 70 for a file locked by another process, 54 for the
// keyboard, 244 for a serial port, and as OpenForReading otherwise.
void OpenForWriting(int file_number, const Text& name, Location location);

// Returns the next line of a file open for reading, without its line end.
// Stops the run at `location` with 62 when the file ends (or reaches
// Ctrl-Z) before a byte is taken, with 15 for a line over 32750 bytes.
Text ReadTextLine(int file_number, Location location);

// Writes `text` and its line end (CR LF; LF on the screen). Stops the run
// with 61 when the disk is full, with the mapped number of any other
// failure, at the step that failed; 244 at the text's step for a printer.
void WriteTextLine(int file_number, std::string_view text, LineSteps steps);

// Writes `count` lines (at most kMaxLinesAtOnce), each followed by its
// line end, in one gathering write where the file takes it all. A short write
// goes on from the first byte not written; after a failed call the rest is
// written one piece (a line's text or its line end) at a time, so that a
// failure stops the run at the step of the piece whose write fails.
inline constexpr std::size_t kMaxLinesAtOnce = 8;
void WriteTextLines(int file_number, const std::string_view* lines,
                    const LineSteps* steps, std::size_t count);

// Closes `file_number`; for a file open for writing, puts it in place of its
// target. A number that is not open is left alone. Stops the run at
// `location` when the close or the replacement fails.
void CloseTextFile(int file_number, Location location);

// Tells the file layer the name that a later open of the run will walk:
// the first listing of the current directory keeps what that walk needs
// there, so that the directory is listed once for both. Stops the run with
// error 7 at `location`, the step of that later open, when memory runs out.
void ExpectWalkOf(std::string_view name, Location location);

// Closes whatever is still open at the end of a run: a new file that was
// not put in place is removed, a file written in place that did not get
// whole is cut to nothing. Failures are ignored.
void CloseAllTextFiles();

}  // namespace ziri

#endif  // ZIRI_FRAME_TEXT_FILE_H_
