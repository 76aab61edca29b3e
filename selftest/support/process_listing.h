// What /proc shows of this process and the others, for checks that nothing
// leaked or was left running.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

// The descriptors this process has open, the listing's own left out.
std::set<int> OpenDescriptors();

// The descriptors another process has open (readable as its owner or root).
std::set<int> OpenDescriptorsOf(pid_t pid);

// A /proc file's text, or what could be read of it: a process may end while
// it is read, and the read then fails in the middle (a stream would throw).
std::string ReadProcText(const std::string &path);

// The ids of the processes that exist at the moment.
std::vector<pid_t> ProcessIds();

// The children of a process, as the kernel lists them for each of its
// threads (not a scan of all of /proc).
std::vector<pid_t> ChildrenOf(pid_t pid);

struct ProcessSeen {
  pid_t pid;
  std::string executable;
};

// The processes running a program from below dir (by /proc/PID/exe).
std::vector<ProcessSeen> ProcessesRunningFrom(const std::string &dir);

// Kills each of them (they need not be our children; nothing is reaped).
void KillProcesses(const std::vector<ProcessSeen> &processes);
