// Processes a scenario looks for after a run: those still running a program
// from below a directory, found through /proc/PID/exe (the programs of one
// scratch run directory), and the command line of any one process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

// Whether a signal mask of pid's /proc status ("SigIgn", "ShdPnd", ...)
// holds the signal.
bool StatusMaskHolds(pid_t pid, const std::string &mask, int signal_number);

// The living processes that carry the mark of the program run with that
// pid, as the program's environment variable names it (readable as the
// process's owner or root).
std::vector<pid_t> ProcessesMarkedByRun(pid_t run_pid);

// Its arguments joined by single blanks; "" when it is gone or a zombie.
std::string CommandLineOf(pid_t pid);

}  // namespace e2e
