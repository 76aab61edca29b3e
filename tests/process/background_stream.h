// The image stream while it plays beside the capture: started without
// waiting for it, its two outputs read all along (so it never blocks on a
// full pipe), and stopped with everything it started.
#pragma once

#include <reproc/reproc.h>

#include <chrono>
#include <string>
#include <vector>

#include "process/child_end.h"
#include "process/child_pipes.h"
#include "process/foreground_run.h"
#include "process/leftover_sweep.h"
#include "process/output_pump.h"
#include "process/started_children.h"

class BackgroundStream : public BesideTheTool {
 public:
  // What each step of the stop returned, for the caller's checks.
  struct StopSteps {
    int terminate = 0;
    int wait = 0;  // REPROC_ETIMEDOUT when the grace period ran out
    int kill = 0;  // only when it did
    int reap = 0;  // the exit status, or the error of a stream never started
  };

  // Nothing is reported here: a start failure shows at the stop. The two
  // sinks receive its output and must outlive it.
  BackgroundStream(reproc_t *process, const char *const cmd[], OutputSink &out, OutputSink &err);
  // The one owner of the player's handle; the watched child is handed out
  // by address.
  BackgroundStream(const BackgroundStream &) = delete;
  BackgroundStream &operator=(const BackgroundStream &) = delete;

  bool running() const { return running_; }
  bool stopped() const { return stopped_; }

  WatchedChild &Watched() override { return watched_; }

  // The player's family: every process of the run that carries the
  // player's mark, daemons too (a wrapper may detach the real player), and
  // what descends from the player while it runs; what was seen once stays
  // the family's while it is the run's. The player itself is not listed.
  std::vector<pid_t> NoteFamily() override;

  // Terminates the program, then what it started and left running, kills
  // what outlives the grace period, reaps it and reads what is left of its
  // output.
  StopSteps Stop();

  // What the stop found of its family and left in the run, named.
  const std::vector<StoppedProcess> &leftovers() const { return leftovers_; }
  // Daemons that held the process library's exit pipe when it was reaped.
  const std::vector<StoppedProcess> &exit_pipe_holders() const { return exit_pipe_holders_; }

  // The stream's announcement as a command line.
  std::vector<const char *> CommandLine() const;
  const char *program() const { return words_.front().c_str(); }

  // It ended by itself before the stop, with a status other than 0 or by a
  // signal: the program it runs does not play until stopped.
  bool EndedBadlyBeforeStop() const;

  // How it ended, in one sentence.
  std::string HowItEnded() const;

 private:
  StopSteps StopRunning();
  std::chrono::steady_clock::time_point KillTime(
      std::chrono::steady_clock::time_point terminated_at) const;

  reproc_t *process_;
  std::vector<std::string> words_;
  int start_error_ = 0;
  bool refused_ = false;
  bool running_ = false;
  bool stopped_ = false;
  pid_t pid_ = 0;
  ChildMark mark_;
  std::vector<pid_t> family_;
  WatchedChild watched_;
  ChildEnd end_before_stop_;
  ChildPipes pipes_;
  std::vector<StoppedProcess> leftovers_;
  std::vector<StoppedProcess> exit_pipe_holders_;
};
