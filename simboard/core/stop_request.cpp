#include "core/stop_request.h"

#include <signal.h>

#include <cerrno>

namespace simboard {

namespace {

volatile sig_atomic_t stop_flag = 0;

void on_stop_signal(int) { stop_flag = 1; }

}  // namespace

void install_stop_request_handler() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the sleep must end at once
  ::sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested() { return stop_flag != 0; }

bool sleep_until_unless_stopped(const struct timespec& when) {
  while (!stop_requested()) {
    int result = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr);
    if (result != EINTR) return !stop_requested();
  }
  return false;
}

}  // namespace simboard
