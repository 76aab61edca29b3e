#include "background_stream.h"

#include <signal.h>

#include <algorithm>

#include "run_interruption.h"
#include "run_log_writer.h"
#include "run_wait.h"
#include "session_processes.h"
#include "termination_grace.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kGrace{kTerminateGraceMs};
// The stop is woken by the player's end and by a signal; looking again now
// and then only covers a signal that came just before a wait began.
constexpr milliseconds kLookInterval{500};

void SignalOthersIn(const std::vector<pid_t> &subtree, pid_t spared, int signal_number) {
  for (pid_t pid : subtree) {
    if (pid != spared) {
      kill(pid, signal_number);
    }
  }
}

// The stream's other processes, named before they are asked to end.
std::vector<StoppedProcess> OthersIn(const std::vector<pid_t> &subtree, pid_t player) {
  std::vector<StoppedProcess> others;
  for (pid_t pid : subtree) {
    if (pid != player) {
      others.push_back({pid, CommandLineOf(pid)});
    }
  }
  return others;
}

void AddNewOnes(std::vector<StoppedProcess> &stopped, const std::vector<StoppedProcess> &more) {
  for (const StoppedProcess &process : more) {
    const bool known = std::any_of(stopped.begin(), stopped.end(),
                                   [&](const StoppedProcess &p) { return p.pid == process.pid; });
    if (!known) {
      stopped.push_back(process);
    }
  }
}

}  // namespace

BackgroundStream::BackgroundStream(reproc_t *process, const char *const cmd[])
    : process_(process), watched_{process, &out_, &err_} {
  for (const char *const *word = cmd; *word != nullptr; ++word) {
    words_.emplace_back(*word);
  }
  const InterruptDeferral deferral;
  if (InterruptSignal() != 0) {
    refused_ = true;
    return;
  }
  const int started = reproc_start(process, cmd, WatchedChildOptions());
  if (started < 0) {
    start_error_ = started;
    return;
  }
  running_ = true;
  pid_ = reproc_pid(process);
}

std::vector<const char *> BackgroundStream::CommandLine() const {
  std::vector<const char *> cmd;
  for (const std::string &word : words_) {
    cmd.push_back(word.c_str());
  }
  cmd.push_back(nullptr);
  return cmd;
}

BackgroundStream::StopSteps BackgroundStream::Stop() {
  stopped_ = true;
  if (running_) {
    return StopRunning();
  }
  // Never started: every step fails at once, the last one fatally for the
  // caller.
  StopSteps steps;
  steps.terminate = reproc_terminate(process_);
  steps.wait = reproc_wait(process_, kTerminateGraceMs);
  if (steps.wait == REPROC_ETIMEDOUT) {
    steps.kill = reproc_kill(process_);
  }
  steps.reap = reproc_wait(process_, REPROC_INFINITE);
  return steps;
}

// The grace period runs from the stop, or from an interrupting signal if
// that came first: the whole run must end soon after a signal.
steady_clock::time_point BackgroundStream::KillTime(steady_clock::time_point terminated_at) const {
  const steady_clock::time_point kill_at = terminated_at + kGrace;
  return InterruptSignal() == 0 ? kill_at : std::min(kill_at, InterruptTime() + kGrace);
}

// The player's subtree, and what it started before it ended by itself (now
// the program's own children): only pids that are still the run's, so that
// a pid reused meanwhile is never signalled.
std::vector<pid_t> BackgroundStream::StreamProcesses() const {
  std::vector<pid_t> processes = SubtreeOf(pid_);
  const auto &family = watched_.family;
  const auto known = [&processes](pid_t pid) {
    return std::find(processes.begin(), processes.end(), pid) != processes.end();
  };
  if (std::all_of(family.begin(), family.end(), known)) {
    return processes;
  }
  for (const RunProcess &process : RunDescendants()) {
    if (std::find(family.begin(), family.end(), process.pid) != family.end() &&
        !known(process.pid)) {
      processes.push_back(process.pid);
    }
  }
  return processes;
}

// A wrapper that does not exec the real player would pass the termination
// on to nobody: the stop goes to every process of the stream.
BackgroundStream::StopSteps BackgroundStream::StopRunning() {
  StopSteps steps;
  end_before_stop_ = PeekChildEnd(pid_);
  const std::vector<pid_t> subtree = StreamProcesses();
  HoldAsTheRuns(subtree);
  leftovers_ = OthersIn(subtree, pid_);
  const steady_clock::time_point terminated_at = steady_clock::now();
  steps.terminate = reproc_terminate(process_);
  SignalOthersIn(subtree, pid_, SIGTERM);
  watched_.wake_on_exit = true;
  if (!WaitForEnd(pid_, KillTime(terminated_at), {&watched_}, kLookInterval).ended) {
    steps.wait = REPROC_ETIMEDOUT;
    steps.kill = reproc_kill(process_);
    SignalOthersIn(SubtreeOf(pid_), pid_, SIGKILL);
    WaitForEnd(pid_, steady_clock::time_point::max(), {&watched_}, kLookInterval);
  }
  watched_.wake_on_exit = false;
  AddNewOnes(leftovers_, StopLeftovers({pid_}, {&watched_}, KillTime(terminated_at) - kGrace));
  HoldAsTheRuns({});
  steps.reap = reproc_wait(process_, REPROC_INFINITE);
  DrainAvailable(watched_);
  running_ = false;
  return steps;
}

void BackgroundStream::WriteOutput(std::FILE *log, StandardError standard_error) const {
  if (log == nullptr) {
    return;
  }
  out_.WriteTo(log, "standard output");
  std::fputc('\n', log);
  if (standard_error == StandardError::kShown && !err_.empty()) {
    std::fprintf(log, "Standard error of '%s':\n", program());
    err_.WriteTo(log, "standard error");
    std::fputc('\n', log);
  }
  WriteLeftovers(log, program(), leftovers_);
  std::fflush(log);
}

bool BackgroundStream::EndedBadlyBeforeStop() const {
  return InterruptSignal() == 0 && end_before_stop_.ended &&
         (end_before_stop_.by_signal || end_before_stop_.number != 0);
}

std::string BackgroundStream::HowItEnded() const {
  const std::string name = std::string("'") + program() + "'";
  if (refused_) {
    return name + " was not started: " + InterruptionText();
  }
  if (pid_ == 0) {
    return name + " could not be started: " + reproc_strerror(start_error_);
  }
  if (InterruptSignal() == 0 && end_before_stop_.ended) {
    return name + " ended before it was stopped: it " + DescribeEnd(end_before_stop_);
  }
  return name + " was stopped by the program";
}
