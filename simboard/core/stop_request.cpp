/*
 * Records SIGTERM in a flag, and sleeps to an absolute time in a way that the flag can cut short.
 */
#include "core/stop_request.h"

#include <signal.h>

#include <cerrno>

namespace simboard {

namespace {

volatile sig_atomic_t stop_flag = 0;

void OnStopSignal(int) { stop_flag = 1; }

}  // namespace

void InstallStopRequestHandler() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the sleep must end at once
  ::sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stop_flag != 0; }

bool SleepUntilUnlessStopped(const struct timespec &when) {
  while (!StopRequested()) {
    // With an absolute deadline, a sleep interrupted by some other signal resumes without
    // lengthening the total wait.
    int result = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr);
    if (result != EINTR) {
      return !StopRequested();
    }
  }
  return false;
}

}  // namespace simboard
