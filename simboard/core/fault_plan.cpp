/*
 * Selects the faults meant for one program and carries out those due at start-up. FromEnvironment
 * parses the variable, the constructor keeps this program's entries in their given order, and
 * RunStartUpActions passes them one by one to Run. Actions that Run does not handle stay in the
 * plan for the program to look up with Has and Find.
 */
#include "core/fault_plan.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/files.h"
#include "core/leftover_processes.h"

namespace simboard {

namespace {

void PrintLine(int fd, const std::string &text) {
  WriteAll(fd, text + "\n", fd == STDOUT_FILENO ? "stdout" : "stderr");
}

void Spew(int fd, long long bytes) {
  // Writing in pieces keeps the buffer small however large the count is: 100000 bytes go out as
  // 65536 and then 34464.
  const std::size_t chunk = std::size_t{1} << 16;
  for (long long left = bytes; left > 0;) {
    std::size_t now = left < static_cast<long long>(chunk) ? static_cast<std::size_t>(left) : chunk;
    WriteAll(fd, SpewText(now), "spew");
    left -= static_cast<long long>(now);
  }
}

[[noreturn]] void Hang() {
  // pause returns after a signal handler has run, so it has to be called again.
  for (;;) {
    ::pause();
  }
}

void RecordDaemon(const StateDir &state, pid_t daemon) {
  AppendToFile(state.File(kDaemonPidFileName), std::to_string(daemon) + "\n");
}

void Run(const Fault &fault, const StateDir &state) {
  switch (fault.action) {
    case FaultAction::stdout_line:
      return PrintLine(STDOUT_FILENO, fault.text);
    case FaultAction::stderr_line:
      return PrintLine(STDERR_FILENO, fault.text);
    case FaultAction::spew_stdout:
      return Spew(STDOUT_FILENO, fault.number);
    case FaultAction::spew_stderr:
      return Spew(STDERR_FILENO, fault.number);
    case FaultAction::exit_status:
      ::_exit(static_cast<int>(fault.number));
    case FaultAction::die_by_signal:
      // This call never returns, so control cannot fall through into the hang case.
      DieBySignal(static_cast<int>(fault.number));
    case FaultAction::hang:
      Hang();
    case FaultAction::leave_child:
      return StartHelperSleep(fault.number, HelperOutput::inherited);
    case FaultAction::leave_quiet_child:
      return StartHelperSleep(fault.number, HelperOutput::discarded);
    case FaultAction::daemon:
      return RecordDaemon(state, StartDaemonSleep(fault.number));
    default:
      return;  // handled by the program itself
  }
}

}  // namespace

FaultPlan FaultPlan::FromEnvironment(const std::string &program) {
  const char *items = std::getenv(kFaultVariable);
  return FaultPlan(ParseFaults(items ? items : ""), program);
}

FaultPlan::FaultPlan(const std::vector<Fault> &faults, const std::string &program) {
  for (const Fault &fault : faults) {
    if (fault.program == program) {
      faults_.push_back(fault);
    }
  }
}

bool FaultPlan::Has(FaultAction action) const { return Find(action) != nullptr; }

const Fault *FaultPlan::Find(FaultAction action) const {
  for (const Fault &fault : faults_) {
    if (fault.action == action) {
      return &fault;
    }
  }
  return nullptr;
}

void FaultPlan::RunStartUpActions(const StateDir &state) const {
  // Done before the loop, so that a hang listed ahead of ignore-term already ignores SIGTERM.
  // Processes started by the loop inherit the ignored signal too.
  if (Has(FaultAction::ignore_term)) {
    ::signal(SIGTERM, SIG_IGN);
  }
  for (const Fault &fault : faults_) {
    Run(fault, state);
  }
}

void DieBySignal(int signal_number) {
  // Neither death by a signal nor _exit flushes stdio, so buffered output would be lost without
  // this.
  std::fflush(stdout);
  struct rlimit no_core {
    0, 0
  };
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::signal(signal_number, SIG_DFL);
  // A blocked signal, for instance through an inherited mask, would only become pending in raise,
  // so it is unblocked first. The _exit at the end covers a signal that still does not kill.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

std::string SpewText(std::size_t bytes) {
  static const std::string line =
      "spew abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\n";
  std::string text;
  text.reserve(bytes);
  while (text.size() + line.size() <= bytes) {
    text += line;
  }
  // The rest is a cut line that still ends in a newline: for 100 bytes, one full line of 70 is
  // followed by 29 characters and the newline.
  if (text.size() < bytes) {
    text.append(line, 0, bytes - text.size() - 1);
    text += '\n';
  }
  return text;
}

}  // namespace simboard
