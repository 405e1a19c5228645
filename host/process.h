// Ending the process: the one place where a run leaves the program.
#ifndef ZIRI_HOST_PROCESS_H_
#define ZIRI_HOST_PROCESS_H_

namespace host {

// Ends the process with `status`. Never returns. Tests may install a hook
// that is called instead; the hook must not return either (it throws).
[[noreturn]] void EndProcess(int status);

using ProcessEndHook = void (*)(int status);

// Replaces the process end by `hook` (nullptr restores the real end).
void SetProcessEndHookForTesting(ProcessEndHook hook);

}  // namespace host

#endif  // ZIRI_HOST_PROCESS_H_
