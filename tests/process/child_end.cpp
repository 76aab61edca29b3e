#include "child_end.h"

#include <sys/wait.h>

#include "run_interruption.h"

ChildEnd PeekChildEnd(pid_t pid) {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != pid) {
    return {};
  }
  const bool by_signal = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
  return {true, by_signal, info.si_status};
}

std::string DescribeEnd(const ChildEnd &end) {
  if (end.by_signal) {
    return "was killed by " + SignalDescription(end.number);
  }
  return "ended with exit status " + std::to_string(end.number);
}
