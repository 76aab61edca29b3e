#include "process/background_stream.h"

#include <signal.h>

#include <algorithm>

#include "process/child_pipes.h"
#include "process/run_interruption.h"
#include "process/run_wait.h"
#include "process/session_processes.h"
#include "process/start_failure_reason.h"
#include "process/termination_grace.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kGrace{kTerminateGraceMs};
// The stop is woken by the player's end and by a signal; looking again now
// and then only covers a signal that came just before a wait began.
constexpr milliseconds kLookInterval{500};

}  // namespace

BackgroundStream::BackgroundStream(reproc_t *process, const char *const cmd[], OutputSink &out,
                                   OutputSink &err)
    : process_(process), mark_(true), watched_{process, &out, &err} {
  for (const char *const *word = cmd; *word != nullptr; ++word) {
    words_.emplace_back(*word);
  }
  const InterruptDeferral deferral;
  if (InterruptSignal() != 0) {
    refused_ = true;
    return;
  }
  const PipeSnapshot pipes_before;
  const int started = reproc_start(process, cmd, WatchedChildOptions(mark_));
  if (started < 0) {
    start_error_ = started;
    return;
  }
  pipes_ = pipes_before.OpenedSince();
  running_ = true;
  pid_ = reproc_pid(process);
  mark_.Started(pid_);
}

std::vector<pid_t> BackgroundStream::NoteFamily() {
  if (!running_) {
    return family_;
  }
  family_ = Joined(StillTheRunsAfterReaping(family_), MarkedAsOrBelow(mark_.number(), pid_));
  HoldAsTheRuns(family_);
  return family_;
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

// The player is asked to end first, so that it can end its own helpers;
// what of its family still lives once it has ended (or been killed), and
// whatever else it left in the run, is stopped and named. A helper it handed
// to the program by ending early is found by the sweep, like a tool's.
BackgroundStream::StopSteps BackgroundStream::StopRunning() {
  StopSteps steps;
  end_before_stop_ = PeekChildEnd(pid_);
  NoteFamily();
  const steady_clock::time_point terminated_at = steady_clock::now();
  steps.terminate = reproc_terminate(process_);
  watched_.wake_on_exit = true;
  if (!WaitForEndOrEndTheRun(pid_, KillTime(terminated_at), {&watched_}, kLookInterval).ended) {
    steps.wait = REPROC_ETIMEDOUT;
    steps.kill = reproc_kill(process_);
    WaitForEndOrEndTheRun(pid_, steady_clock::time_point::max(), {&watched_}, kLookInterval);
  }
  watched_.wake_on_exit = false;
  // Marked members that appeared while the player ended are the family's too.
  NoteFamily();
  const pid_t player = pid_;
  const auto living = [this, player] {
    return Joined(StillTheRunsAfterReaping(family_), LivingAfterReaping({player}));
  };
  leftovers_ = StopProcesses(living, {&watched_}, KillTime(steady_clock::now()) - kGrace);
  HoldAsTheRuns({});
  steps.reap = ReapNamingExitPipeHolders(process_, pid_, pipes_, exit_pipe_holders_);
  NoteChildReaped(pid_);
  DrainAvailable(watched_);
  running_ = false;
  return steps;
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
    return name + " could not be started: " + StartFailureReason(program(), start_error_);
  }
  if (InterruptSignal() == 0 && end_before_stop_.ended) {
    return name + " ended before it was stopped: it " + DescribeEnd(end_before_stop_);
  }
  return name + " was stopped by the program";
}
