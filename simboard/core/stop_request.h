// SIGTERM as a request to stop: the handler only raises a flag, and sleeps
// in the player end early so that it stops within one frame period.
#pragma once

#include <ctime>

namespace simboard {

void InstallStopRequestHandler();
bool StopRequested();

// Sleeps until the monotonic time `when`; false when a stop was requested.
bool SleepUntilUnlessStopped(const struct timespec &when);

}  // namespace simboard
