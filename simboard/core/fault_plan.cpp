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

void print_line(int fd, const std::string& text) {
  write_all(fd, text + "\n", fd == STDOUT_FILENO ? "stdout" : "stderr");
}

void spew(int fd, long long bytes) {
  const std::size_t chunk = std::size_t{1} << 16;
  for (long long left = bytes; left > 0;) {
    std::size_t now = left < static_cast<long long>(chunk)
                          ? static_cast<std::size_t>(left) : chunk;
    write_all(fd, spew_text(now), "spew");
    left -= static_cast<long long>(now);
  }
}

[[noreturn]] void hang() {
  for (;;) ::pause();
}

void record_daemon(const StateDir& state, pid_t daemon) {
  append_to_file(state.file(kDaemonPidFileName), std::to_string(daemon) + "\n");
}

void run(const Fault& fault, const StateDir& state) {
  switch (fault.action) {
    case FaultAction::stdout_line: return print_line(STDOUT_FILENO, fault.text);
    case FaultAction::stderr_line: return print_line(STDERR_FILENO, fault.text);
    case FaultAction::spew_stdout: return spew(STDOUT_FILENO, fault.number);
    case FaultAction::spew_stderr: return spew(STDERR_FILENO, fault.number);
    case FaultAction::exit_status: ::_exit(static_cast<int>(fault.number));
    case FaultAction::die_by_signal: die_by_signal(static_cast<int>(fault.number));
    case FaultAction::hang: hang();
    case FaultAction::leave_child:
      return start_helper_sleep(fault.number, HelperOutput::inherited);
    case FaultAction::leave_quiet_child:
      return start_helper_sleep(fault.number, HelperOutput::discarded);
    case FaultAction::daemon: return record_daemon(state, start_daemon_sleep(fault.number));
    default: return;  // handled by the program itself
  }
}

}  // namespace

FaultPlan FaultPlan::from_environment(const std::string& program) {
  const char* items = std::getenv(kFaultVariable);
  return FaultPlan(parse_faults(items ? items : ""), program);
}

FaultPlan::FaultPlan(const std::vector<Fault>& faults, const std::string& program) {
  for (const Fault& fault : faults)
    if (fault.program == program) faults_.push_back(fault);
}

bool FaultPlan::has(FaultAction action) const { return find(action) != nullptr; }

const Fault* FaultPlan::find(FaultAction action) const {
  for (const Fault& fault : faults_)
    if (fault.action == action) return &fault;
  return nullptr;
}

void FaultPlan::run_start_up_actions(const StateDir& state) const {
  if (has(FaultAction::ignore_term)) ::signal(SIGTERM, SIG_IGN);
  for (const Fault& fault : faults_) run(fault, state);
}

void die_by_signal(int signal_number) {
  std::fflush(stdout);
  struct rlimit no_core {0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

std::string spew_text(std::size_t bytes) {
  static const std::string line =
      "spew abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\n";
  std::string text;
  text.reserve(bytes);
  while (text.size() + line.size() <= bytes) text += line;
  if (text.size() < bytes) {
    text.append(line, 0, bytes - text.size() - 1);
    text += '\n';
  }
  return text;
}

}  // namespace simboard
