// A run stopped from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT): the handlers only
// record the signal; the waits of the command runner and the background
// stream notice it, stop the tools, and the program ends killed by that
// signal once googletest has written its report.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// Catches the four signals, except one that was ignored at start (nohup,
// trap ''), and ignores SIGPIPE so that a closed standard output does not
// end the run halfway. Call once, before any test runs.
void InstallInterruptHandlers();

// The first signal received, or 0.
int InterruptSignal();

// A second signal asks to stop waiting and end at once.
bool InterruptedAgain();

// When the first signal arrived (monotonic).
std::chrono::steady_clock::time_point InterruptTime();

// "The run was interrupted by signal 15 (SIGTERM)".
std::string InterruptionText();

// Keeps a signal that arrives from here on pending until the guard ends, so
// that "not interrupted yet" and starting a tool happen as one step.
class InterruptDeferral {
 public:
  InterruptDeferral();
  ~InterruptDeferral();
  InterruptDeferral(const InterruptDeferral &) = delete;
  InterruptDeferral &operator=(const InterruptDeferral &) = delete;
};

// What a second signal must still remove before the program ends.
void SetAbandonedDirectory(const char *path);
const char *AbandonedDirectory() noexcept;

// The processes held as the run's whatever their session (the player's
// family, from the stream's start to its stop): an end at once, and the
// handler of a fatal signal, kill them too once they are the program's
// children (a pid reused meanwhile is never signalled). {} when none.
void HoldAsTheRuns(std::vector<pid_t> pids);

// Called by the handler at every interrupting signal, after it recorded the
// signal (the watch of a call that may block); must be safe in a handler.
using InterruptHook = void (*)() noexcept;
void SetInterruptHook(InterruptHook hook) noexcept;

// Kills every process the run started, removes the directory set above,
// tells the second signal (WriteRunEndNote) and ends the process by the
// first signal. Never returns.
[[noreturn]] void EndInterruptedRunNow();

// After the tests: when the run was interrupted, ends the process by the
// first signal with its default action, so the caller sees 128 + signal.
void EndAsInterruptedIfSignalled();
