#include "process/outside_call.h"

#include <signal.h>
#include <time.h>

#include <cstdio>

#include <atomic>

#include "process/handler_safe_end.h"
#include "process/run_end_note.h"
#include "process/run_interruption.h"

namespace {

// How long the call may still take after the first signal: the run then ends
// within the 3.5 s a signal allows.
constexpr long kReturnGraceMs = 2000;

std::atomic<const char *> running_call{nullptr};
timer_t watch_timer;
bool watch_ready = false;

void ArmWatch() noexcept {
  if (!watch_ready) {
    return;
  }
  itimerspec once{};
  once.it_value.tv_sec = kReturnGraceMs / 1000;
  once.it_value.tv_nsec = (kReturnGraceMs % 1000) * 1000000;
  timer_settime(watch_timer, 0, &once, nullptr);
}

void DisarmWatch() noexcept {
  if (watch_ready) {
    const itimerspec never{};
    timer_settime(watch_timer, 0, &never, nullptr);
  }
}

[[noreturn]] void EndDuringCall(const char *call) noexcept {
  KillDescendantsFromHandler();
  const int signal_number = InterruptSignal();
  const SignalName signal_name(signal_number);
  const char *directory = AbandonedDirectory();
  const char *texts[] = {"The run was interrupted by ",
                         signal_name.text(),
                         " while it waited for ",
                         call,
                         ", which did not return: every process of the run was killed, "
                         "but the report was not written",
                         *directory == '\0' ? "" : " and the temporary directory ",
                         directory,
                         *directory == '\0' ? "" : " is left",
                         ".\n",
                         nullptr};
  WriteRunEndNote(texts);
  DieBySignal(signal_number);
}

void OnWatchExpired(int) {
  const char *call = running_call.load();
  if (call != nullptr) {
    EndDuringCall(call);
  }
}

// At every interrupting signal, in its handler.
void NoteInterruptDuringCall() noexcept {
  const char *call = running_call.load();
  if (call == nullptr) {
    return;
  }
  if (InterruptedAgain()) {
    EndDuringCall(call);
  }
  ArmWatch();
}

}  // namespace

// What the program wrote so far is on disk before the call: a run that a
// signal ends during it still leaves its log and console lines.
OutsideCall::OutsideCall(const char *what) {
  std::fflush(nullptr);
  running_call.store(what);
  if (InterruptSignal() != 0) {
    ArmWatch();
  }
}

OutsideCall::~OutsideCall() {
  running_call.store(nullptr);
  DisarmWatch();
}

void PrepareOutsideCallWatch() {
  struct sigaction action {};
  action.sa_handler = OnWatchExpired;
  sigemptyset(&action.sa_mask);
  sigaction(SIGRTMIN, &action, nullptr);
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGRTMIN;
  watch_ready = timer_create(CLOCK_MONOTONIC, &event, &watch_timer) == 0;
  SetInterruptHook(NoteInterruptDuringCall);
}
