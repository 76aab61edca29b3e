// Runs one tool to completion: its output is read until it ends (also what a
// helper that still holds it writes after the tool's exit), whatever it
// leaves behind is stopped once the tool and its output have ended, a tool
// that outlives its deadline is terminated (and killed after the grace
// period) with every process that holds its output, once what kept it
// running is noted, and an interrupting signal stops it at once.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "process/child_end.h"
#include "process/leftover_sweep.h"
#include "process/output_pump.h"

// A child that runs beside the tool (the image stream): read while the tool
// runs, and never the tool's to stop.
class BesideTheTool {
 public:
  virtual WatchedChild &Watched() = 0;
  // The processes it started (itself apart) as they are now, noted for
  // later asks: what it started stays its own after it has ended.
  virtual std::vector<pid_t> NoteFamily() = 0;

 protected:
  ~BesideTheTool() = default;
};

struct ForegroundRun {
  bool started = false;
  int start_error = 0;       // the process library's code when it did not start
  bool refused = false;      // not started: the run had been interrupted
  bool interrupted = false;  // stopped because the run was interrupted
  bool stopped_at_deadline = false;
  int retval = 0;  // exit status (128 + signal), or REPROC_ETIMEDOUT when the
                   // deadline passed while the tool's output was still held
  ChildEnd end;
  // The tool ended by itself this long after its start (what it left may
  // have held its output for longer).
  std::optional<std::chrono::steady_clock::duration> own_end_after;
  // At the deadline, named before they were stopped: what still held the
  // output of a tool that had ended, or the process of a running tool's that
  // was blocked reading its standard input (which nothing ever writes).
  std::vector<StoppedProcess> output_holders;
  std::optional<StoppedProcess> input_reader;
  std::vector<StoppedProcess> leftovers;
  // Daemons that still held the library's exit pipe when the tool was
  // reaped: left running, and named.
  std::vector<StoppedProcess> exit_pipe_holders;
  std::chrono::steady_clock::duration elapsed{};
};

// `background`, when given, is read as well and spared from the clean-up.
ForegroundRun RunInForeground(const char *const cmd[], OutputSink &out, OutputSink &err,
                              std::chrono::milliseconds deadline, BesideTheTool *background);
