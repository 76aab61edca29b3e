/*
 * Reads how a child ended while leaving it to be reaped, puts that end into words, and reaps an
 * ended child even when its exit pipe is still held.
 */
#include "process/child_end.h"

#include <string.h>
#include <sys/wait.h>

#include "process/handler_safe_end.h"

ChildEnd PeekChildEnd(pid_t pid) {
  siginfo_t info{};
  // With WNOHANG, waitid also succeeds for a child that still runs and leaves si_pid 0, so the pid
  // is compared too.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != pid) {
    return {};
  }
  const bool by_signal = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
  return {true, by_signal, info.si_status};
}

std::string SignalDescription(int signal_number) { return SignalName(signal_number).text(); }

std::string DescribeEnd(const ChildEnd &end) {
  if (end.by_signal) {
    return "was killed by " + SignalDescription(end.number);
  }
  return "ended with exit status " + std::to_string(end.number);
}

int ReapEnded(reproc_t *process, bool &exit_pipe_held) {
  const pid_t pid = reproc_pid(process);
  // The peek must come before reproc_wait, which may reap the child and leave nothing to look at.
  const ChildEnd end = PeekChildEnd(pid);
  const int status = reproc_wait(process, 0);
  exit_pipe_held = end.ended && status == REPROC_ETIMEDOUT;
  if (!exit_pipe_held) {
    return status;
  }
  waitpid(pid, nullptr, 0);
  // Keeps the library's form: an end by signal 9 gives 137.
  return end.by_signal ? 128 + end.number : end.number;
}
