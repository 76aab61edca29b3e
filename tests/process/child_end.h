// How a child ended, seen before it is reaped: the process library reports
// a signal as 128 + its number, which reads like an exit status.
#pragma once

#include <sys/types.h>

#include <string>

struct ChildEnd {
  bool ended = false;
  bool by_signal = false;
  int number = 0;  // exit status, or the signal
};

// Looks without reaping, so the process library still collects the child.
ChildEnd PeekChildEnd(pid_t pid);

// "ended with exit status 3", "was killed by signal 9 (SIGKILL)".
std::string DescribeEnd(const ChildEnd &end);
