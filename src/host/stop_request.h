// Stop requests from outside the program: SIGINT (Ctrl+C), SIGTERM (kill, timeout, service
// managers) and SIGHUP (a closed terminal) set a flag instead of ending the process, so a run
// can finish its files and end with the shell's code for that signal.
//
// Use: StopRequestScope stops; (installs the handlers, the previous ones come back when it
// goes); check StopRequested() at each frame or block and end the run when it is true; return
// StopExitCode() (130, 143 or 129). A signal repeated changes nothing (timeout(1) sends its
// own twice); SIGHUP, when ignored (under nohup), stays ignored.
#pragma once

namespace host {

class StopRequestScope {
 public:
  StopRequestScope();
  ~StopRequestScope();
  StopRequestScope(const StopRequestScope&) = delete;
  StopRequestScope& operator=(const StopRequestScope&) = delete;
};

bool StopRequested();
// The signal that asked to stop, 0 when none did.
int StopSignal();
// 128 + the signal, the code a shell shows for a process that signal ended.
int StopExitCode();
// "interrupted (SIGINT)", "terminated (SIGTERM)", "hung up (SIGHUP)".
const char* StopReason();

}  // namespace host
