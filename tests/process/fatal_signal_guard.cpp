#include "process/fatal_signal_guard.h"

#include <signal.h>

#include "process/handler_safe_end.h"
#include "process/run_end_note.h"
#include "process/run_interruption.h"

namespace {

constexpr int kFatalSignals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGABRT, SIGTRAP,
                                 SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,    SIGSYS,  SIGXCPU, SIGXFSZ};

struct sigaction previous_actions[NSIG];

bool IsFault(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGILL ||
         signal_number == SIGFPE;
}

// A faulting instruction runs again when the handler returns, and faults
// again.
bool RepeatsOnReturn(int signal_number, const siginfo_t *info) {
  return IsFault(signal_number) && info != nullptr && info->si_code > 0;
}

void TellTheEnd(int signal_number) noexcept {
  const SignalName signal_name(signal_number);
  const char *directory = AbandonedDirectory();
  const char *const texts[] = {"The run was ended by ",
                               signal_name.text(),
                               ": every process it started was killed",
                               *directory == '\0' ? "" : ", and the temporary directory ",
                               directory,
                               *directory == '\0' ? "" : " is left",
                               ".\n",
                               nullptr};
  WriteRunEndNote(texts);
}

// The previous action takes over: a fault repeats, any other signal is
// raised again and stays pending until the handler returns.
void KillToolsThenDie(int signal_number, siginfo_t *info, void *) {
  KillDescendantsFromHandler();
  TellTheEnd(signal_number);
  sigaction(signal_number, &previous_actions[signal_number], nullptr);
  if (!RepeatsOnReturn(signal_number, info)) {
    raise(signal_number);
  }
}

bool IsDefault(const struct sigaction &action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

// A signal with a handler of someone else's (a profiler's SIGPROF) is left to
// it; a fault's handler (a sanitizer's) runs after the clean-up.
bool ShouldCatch(int signal_number, const struct sigaction &previous) {
  const bool ignored = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN;
  return !ignored && (IsDefault(previous) || IsFault(signal_number));
}

}  // namespace

void CatchFatalSignals() {
  for (int signal_number : kFatalSignals) {
    struct sigaction &previous = previous_actions[signal_number];
    sigaction(signal_number, nullptr, &previous);
    if (!ShouldCatch(signal_number, previous)) {
      continue;
    }
    struct sigaction action {};
    action.sa_sigaction = KillToolsThenDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(signal_number, &action, nullptr);
  }
}
