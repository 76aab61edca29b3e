// One step of every wait of the run: the watched children's output keeps
// flowing, and a second interrupting signal ends the run at once. This is
// where every wait of the program may end it: the step does not return then
// (EndInterruptedRunNow).
#pragma once

#include <chrono>
#include <vector>

#include <sys/types.h>

#include "process/child_end.h"
#include "process/output_pump.h"

void WaitAWhileOrEndTheRun(const std::vector<WatchedChild *> &watched,
                           std::chrono::milliseconds at_most);

// Waits in such steps, looking at least every look_interval, until pid has
// ended (left for the process library to reap) or `until` passes.
ChildEnd WaitForEndOrEndTheRun(pid_t pid, std::chrono::steady_clock::time_point until,
                               const std::vector<WatchedChild *> &watched,
                               std::chrono::milliseconds look_interval);

// The shorter of at_most and the time left until `until` (never negative).
std::chrono::milliseconds TimeLeft(std::chrono::steady_clock::time_point until,
                                   std::chrono::milliseconds at_most);
