#include "process/foreground_run.h"

#include <signal.h>

#include <memory>
#include <utility>

#include "process/child_pipes.h"
#include "process/input_wait.h"
#include "process/run_interruption.h"
#include "process/run_wait.h"
#include "process/session_processes.h"
#include "process/termination_grace.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How long a wait sleeps before it looks again at what the pipes cannot
// tell: a signal, a deadline, or a tool whose helper still holds its output.
constexpr milliseconds kLookInterval{100};
constexpr milliseconds kGrace{kTerminateGraceMs};

struct HandleDeleter {
  void operator()(reproc_t *process) const { reproc_destroy(process); }
};
using Handle = std::unique_ptr<reproc_t, HandleDeleter>;

class ToolWait {
 public:
  ToolWait(reproc_t *process, steady_clock::time_point start, OutputSink &out, OutputSink &err,
           BesideTheTool *background, ChildPipes pipes)
      : process_(process),
        pid_(reproc_pid(process)),
        start_(start),
        tool_{process, &out, &err},
        background_(background),
        pipes_(std::move(pipes)) {
    tool_.wake_on_exit = true;
    watched_.push_back(&tool_);
    if (background_ != nullptr) {
      watched_.push_back(&background_->Watched());
    }
  }

  // Reads output until the tool and its output have ended, the deadline
  // passes or the run is interrupted; then stops the tool if need be.
  void Run(steady_clock::time_point deadline_at, ForegroundRun &run);

  // Stops what the tool left behind and reads the rest of its output.
  void FinishAfterEnd(const ForegroundRun &run, std::vector<StoppedProcess> &leftovers);

  // Reaps the tool; names the daemons that held the library's exit pipe.
  int Reap(std::vector<StoppedProcess> &exit_pipe_holders);

 private:
  void NoteEnd(ForegroundRun &run);
  void NoteWhyItRunsAtTheDeadline(ForegroundRun &run) const;
  ChildEnd Stop(steady_clock::time_point grace_from);
  ChildEnd StopForInterruption();
  std::vector<pid_t> Spared() const;

  reproc_t *process_;
  pid_t pid_;
  steady_clock::time_point start_;
  WatchedChild tool_;
  BesideTheTool *background_;
  ChildPipes pipes_;
  std::vector<WatchedChild *> watched_;
  // What held the tool's output when it was stopped: stopped with the rest.
  std::vector<pid_t> output_holders_;
};

void ToolWait::Run(steady_clock::time_point deadline_at, ForegroundRun &run) {
  for (;;) {
    if (background_ != nullptr) {
      background_->NoteFamily();
    }
    if (InterruptSignal() != 0) {
      run.interrupted = true;
      output_holders_ = HoldersOf(pipes_.output, Spared());
      run.end = StopForInterruption();
      return;
    }
    NoteEnd(run);
    if (run.end.ended && !tool_.OutputOpen()) {
      return;
    }
    if (steady_clock::now() >= deadline_at) {
      run.stopped_at_deadline = true;
      run.retval = tool_.OutputOpen() ? REPROC_ETIMEDOUT : 0;
      output_holders_ = HoldersOf(pipes_.output, Spared());
      NoteWhyItRunsAtTheDeadline(run);
      run.end = Stop(steady_clock::now());
      return;
    }
    WaitAWhileOrEndTheRun(watched_, TimeLeft(deadline_at, kLookInterval));
  }
}

// Once the tool has ended, only its output is waited for.
void ToolWait::NoteEnd(ForegroundRun &run) {
  if (!run.end.ended) {
    run.end = PeekChildEnd(pid_);
    tool_.wake_on_exit = !run.end.ended;
    if (run.end.ended) {
      run.own_end_after = steady_clock::now() - start_;
    }
  }
}

// The tool itself may have ended, its output held by what it left; or it
// may wait for input that never comes.
void ToolWait::NoteWhyItRunsAtTheDeadline(ForegroundRun &run) const {
  if (run.own_end_after) {
    run.output_holders = NamedProcesses(output_holders_);
  } else if (const std::optional<pid_t> reader = ReaderOfStandardInput(pid_)) {
    run.input_reader = StoppedProcess{*reader, CommandLineOf(*reader)};
  }
}

ChildEnd ToolWait::Stop(steady_clock::time_point grace_from) {
  reproc_terminate(process_);
  const ChildEnd end = WaitForEndOrEndTheRun(pid_, grace_from + kGrace, watched_, kLookInterval);
  if (end.ended) {
    return end;
  }
  reproc_kill(process_);
  return WaitForEndOrEndTheRun(pid_, steady_clock::time_point::max(), watched_, kLookInterval);
}

// Everything the run started is asked to end; what outlives the grace
// period, counted from the signal, is killed.
ChildEnd ToolWait::StopForInterruption() {
  if (background_ != nullptr) {
    reproc_terminate(background_->Watched().process);
  }
  SignalAllDescendants(SIGTERM);
  const ChildEnd end = Stop(InterruptTime());
  if (InterruptTime() + kGrace <= steady_clock::now()) {
    SignalAllDescendants(SIGKILL);
  }
  return end;
}

// The tool itself is the library's to reap, and the stream is not the
// tool's to stop.
std::vector<pid_t> ToolWait::Spared() const {
  if (background_ == nullptr) {
    return {pid_};
  }
  return Joined({pid_, reproc_pid(background_->Watched().process)}, background_->NoteFamily());
}

void ToolWait::FinishAfterEnd(const ForegroundRun &run, std::vector<StoppedProcess> &leftovers) {
  tool_.wake_on_exit = false;
  const std::vector<pid_t> spared = Spared();
  const bool ended_by_itself = !run.interrupted && !run.stopped_at_deadline;
  if (ended_by_itself) {
    LetDetachingHelpersLeave(spared, watched_);
  }
  const std::vector<pid_t> &holders = output_holders_;
  const auto living = [&spared, &holders] {
    return Joined(LivingAfterReaping(spared), StillTheRunsAfterReaping(holders));
  };
  leftovers =
      StopProcesses(living, watched_, run.interrupted ? InterruptTime() : steady_clock::now());
  DrainAvailable(tool_);
}

int ToolWait::Reap(std::vector<StoppedProcess> &exit_pipe_holders) {
  const int status = ReapNamingExitPipeHolders(process_, pid_, pipes_, exit_pipe_holders);
  NoteChildReaped(pid_);
  return status;
}

}  // namespace

ForegroundRun RunInForeground(const char *const cmd[], OutputSink &out, OutputSink &err,
                              milliseconds deadline, BesideTheTool *background) {
  ForegroundRun run;
  const steady_clock::time_point start = steady_clock::now();
  const Handle process(reproc_new());
  if (process == nullptr) {
    run.start_error = REPROC_ENOMEM;
    return run;
  }
  const PipeSnapshot pipes_before;
  const ChildMark mark(false);
  {
    const InterruptDeferral deferral;
    if (InterruptSignal() != 0) {
      run.refused = true;
      return run;
    }
    const int started = reproc_start(process.get(), cmd, WatchedChildOptions(mark));
    if (started < 0) {
      run.start_error = started;
      return run;
    }
  }
  mark.Started(reproc_pid(process.get()));
  run.started = true;
  ToolWait wait(process.get(), start, out, err, background, pipes_before.OpenedSince());
  wait.Run(start + deadline, run);
  wait.FinishAfterEnd(run, run.leftovers);
  const int status = wait.Reap(run.exit_pipe_holders);
  if (run.retval != REPROC_ETIMEDOUT) {
    run.retval = status;
  }
  run.elapsed = steady_clock::now() - start;
  return run;
}
