// How a child ended, seen before it is reaped: the process library reports
// a signal as 128 + its number, which reads like an exit status.
#pragma once

#include <reproc/reproc.h>
#include <sys/types.h>

#include <string>

struct ChildEnd {
  bool ended = false;
  bool by_signal = false;
  int number = 0;  // exit status, or the signal
};

// Looks without reaping, so the process library still collects the child.
ChildEnd PeekChildEnd(pid_t pid);

// "signal 15 (SIGTERM)".
std::string SignalDescription(int signal_number);

// "ended with exit status 3", "was killed by signal 9 (SIGKILL)".
std::string DescribeEnd(const ChildEnd &end);

// Reaps a child that has ended and returns its status as the library gives
// it. The real reproc tells the end by an exit pipe, which a descendant of the
// child may still hold, and would wait as long as that one runs: the child
// is then reaped here, the end told by the kernel, and `exit_pipe_held` set.
// The handle must carry WatchedChildOptions' stop actions, which never wait.
int ReapEnded(reproc_t *process, bool &exit_pipe_held);
