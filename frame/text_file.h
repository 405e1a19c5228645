// Text files by DOS rules: lines end at CR (one LF after it is taken along)
// or at Ctrl-Z on input and get CR LF on output. A file opened for writing
// replaces its target only when it is closed, so a run that fails leaves
// the old file whole.
#ifndef ZIRI_FRAME_TEXT_FILE_H_
#define ZIRI_FRAME_TEXT_FILE_H_

#include "frame/locations.h"
#include "frame/text.h"

namespace ziri {

// The one file number that the program uses.
inline constexpr int kFileNumber = 1;

// Opens the existing file `name` (DOS rules) for reading as `file_number`.
// Stops the run at `location`: 64 for a bad name, 53 when it does not exist,
// 76 for a missing directory, 75 for a directory, 54 for an output device,
// 55 when the number is in use, 52 for another number, and the mapped
// number of any other failure.
void OpenForReading(int file_number, const Text& name, Location location);

// Opens `name` for writing as `file_number`. The lines go to a new hidden
// file in the target's directory, which CloseTextFile renames over the
// target. Stops the run at `location` before anything is created: 75 for a
// directory or a read-only file, 76 for a missing directory, 54 for the
// keyboard, 244 for a serial port, and as OpenForReading otherwise.
void OpenForWriting(int file_number, const Text& name, Location location);

// Returns the next line of a file open for reading, without its line end.
// Stops the run at `location` with 62 when the file ends (or reaches
// Ctrl-Z) before a byte is taken, with 15 for a line over 32750 bytes.
Text ReadTextLine(int file_number, Location location);

// Writes `text` in one request and CR LF in a second. Stops the run with
// 61 when the disk is full, with the mapped number of any other failure, at
// the step that failed; 244 at the first line for a printer.
void WriteTextLine(int file_number, std::string_view text, LineSteps steps);

// Closes `file_number`; for a file open for writing, puts it in place of its
// target. A number that is not open is left alone. Stops the run at
// `location` when the close or the replacement fails.
void CloseTextFile(int file_number, Location location);

// Closes whatever is still open at the end of a run; an output file that
// was not closed is discarded, so its target keeps its old contents.
// Failures are ignored.
void CloseAllTextFiles();

}  // namespace ziri

#endif  // ZIRI_FRAME_TEXT_FILE_H_
