// The main program: the command line, the four command-line fields and the
// choice of the mailer handler.
#ifndef ZIRI_FRAME_MAIN_PROGRAM_H_
#define ZIRI_FRAME_MAIN_PROGRAM_H_

namespace ziri {

// Joins the arguments after the program name by single blanks into the
// command text, splits it into output directory, mailer keyword, rate mode
// and file-name suffix, and runs the handler that the upper-cased keyword
// names. Any other keyword gets the beep and "No valid mailer specified".
// Never returns.
[[noreturn]] void RunMainProgram(int argc, const char* const* argv);

}  // namespace ziri

#endif  // ZIRI_FRAME_MAIN_PROGRAM_H_
