// What /proc tells of any process: the fields of its stat file the program
// uses, and the text of its other files. Every reader allows for the process
// ending while it is read.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct ProcStat {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t session = 0;
  bool zombie = false;                 // ended, waiting for its parent to reap it
  unsigned long long start_ticks = 0;  // clock ticks after the boot
};

// Nothing once the process is gone.
std::optional<ProcStat> ReadProcStat(pid_t pid);

// A /proc file's text, or what could be read of it: a process may end while
// it is read, and reading then fails (ESRCH) in the middle. Empty when it
// cannot be opened.
std::string ProcFileText(const std::string &path);

// The same, or the errno of the open (EACCES: another user's process).
int ReadProcFile(const std::string &path, std::string &text);

// Where a symbolic link of /proc points ("pipe:[1234]" for a descriptor of
// a pipe); empty when it cannot be read.
std::string LinkTarget(const std::string &path);

// "/proc/PID/NAME".
std::string ProcPath(pid_t pid, const char *name);

// Every pid /proc lists now.
std::vector<pid_t> AllProcesses();
