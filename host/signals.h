// Signal handling for a run: Ctrl+C as a break request, and removal of an
// unfinished temporary file when the process is told to terminate.
#ifndef ZIRI_HOST_SIGNALS_H_
#define ZIRI_HOST_SIGNALS_H_

#include <signal.h>

#include <string>

namespace host {

// Installs the run's handlers: SIGINT only sets the break request; SIGTERM
// and SIGHUP remove the armed temporary file and then end the process by
// that signal; SIGXFSZ is ignored so that a file-size limit shows up as a
// failing write.
void InstallRunHandlers();

// Returns whether a break request is pending and clears it.
bool TakeBreakRequest();

// Sets the break request as the SIGINT handler does (for tests).
void RequestBreakForTesting();

// Blocks SIGTERM and SIGHUP for its lifetime, so that a temporary file and
// the record of it are created or retired together.
class TerminationSignalBlock {
 public:
  TerminationSignalBlock();
  ~TerminationSignalBlock();
  TerminationSignalBlock(const TerminationSignalBlock&) = delete;
  TerminationSignalBlock& operator=(const TerminationSignalBlock&) = delete;

 private:
  sigset_t saved_;
};

// Records `path` as the temporary file to remove if a termination signal
// arrives. Returns false when the path does not fit the record.
bool ArmTemporaryFile(const std::string& path);
void DisarmTemporaryFile();

}  // namespace host

#endif  // ZIRI_HOST_SIGNALS_H_
