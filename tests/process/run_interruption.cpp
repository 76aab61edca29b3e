#include "process/run_interruption.h"

#include <ftw.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "process/child_end.h"
#include "process/handler_safe_end.h"
#include "process/run_end_note.h"
#include "process/session_processes.h"

namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Lock-free atomics, so the handler may touch them.
std::atomic<int> first_signal{0};
std::atomic<int> signals_received{0};
std::atomic<long long> first_signal_ns{0};
std::atomic<int> second_signal{0};

// Read by handlers: a fixed array, not a string.
char abandoned_directory[4096];

std::atomic<InterruptHook> interrupt_hook{nullptr};

// The program's children when the first signal came. One that is its child
// in a session of its own now and was not then came to it because the
// interruption's stop ended its parent (the real player under a wrapper that
// detached it): it is the run's, not a daemon.
pid_t children_at_interrupt[kMaxListedChildren];
int children_at_interrupt_count = 0;

std::vector<pid_t> held_as_the_runs;

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void RecordInterrupt(int signal_number) noexcept {
  int none = 0;
  if (first_signal.compare_exchange_strong(none, signal_number)) {
    first_signal_ns.store(MonotonicNanoseconds());
    children_at_interrupt_count = ReadOwnChildren(children_at_interrupt);
  } else {
    int none_yet = 0;
    second_signal.compare_exchange_strong(none_yet, signal_number);
  }
  signals_received.fetch_add(1);
  if (const InterruptHook hook = interrupt_hook.load()) {
    hook();
  }
}

sigset_t InterruptSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kInterruptSignals) {
    sigaddset(&set, signal_number);
  }
  return set;
}

bool IsIgnored(int signal_number) {
  struct sigaction current {};
  sigaction(signal_number, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void CatchInterrupt(int signal_number) {
  struct sigaction action {};
  action.sa_handler = RecordInterrupt;
  action.sa_mask = InterruptSignalSet();
  // Restarted calls keep a signal from surfacing as a failed write of the run
  // log or of the report; the waits poll with short timeouts instead.
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

bool WasChildAtInterrupt(pid_t pid) {
  const pid_t *begin = children_at_interrupt;
  const pid_t *end = begin + children_at_interrupt_count;
  return std::find(begin, end, pid) != end;
}

// Kills and reaps the detached children that came to the program after the
// first signal; true when there was one.
bool KillAdoptedSinceInterrupt() {
  pid_t children[kMaxListedChildren];
  const int count = ReadOwnChildren(children);
  bool found = false;
  for (int index = 0; index < count; ++index) {
    const pid_t child = children[index];
    if (getsid(child) != getsid(0) && !WasChildAtInterrupt(child)) {
      KillProcessTree(child);
      waitpid(child, nullptr, WNOHANG);
      found = true;
    }
  }
  return found;
}

// Kills the held processes that are the program's own children by now.
void KillHeldChildren() {
  for (pid_t pid : held_as_the_runs) {
    RunProcess process{};
    if (ReadProcess(pid, process) && process.parent == getpid() && !process.zombie) {
      KillProcessTree(pid);
    }
  }
}

// The run is ending: every child is ours to reap now, the library's too.
void KillAllDescendants() {
  for (int round = 0; round < 100; ++round) {
    KillHeldChildren();
    const bool adopted = KillAdoptedSinceInterrupt();
    if (LivingAfterReaping({}).empty() && !adopted) {
      return;
    }
    SignalAllDescendants(SIGKILL);
    usleep(10000);
  }
}

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) noexcept {
  std::remove(path);
  return 0;
}

}  // namespace

void InstallInterruptHandlers() {
  for (int signal_number : kInterruptSignals) {
    if (!IsIgnored(signal_number)) {
      CatchInterrupt(signal_number);
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

int InterruptSignal() { return first_signal.load(); }

bool InterruptedAgain() { return signals_received.load() > 1; }

std::chrono::steady_clock::time_point InterruptTime() {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(first_signal_ns.load()));
}

std::string InterruptionText() {
  return "The run was interrupted by " + SignalDescription(InterruptSignal());
}

InterruptDeferral::InterruptDeferral() {
  const sigset_t set = InterruptSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

InterruptDeferral::~InterruptDeferral() {
  const sigset_t set = InterruptSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void SetAbandonedDirectory(const char *path) {
  std::strncpy(abandoned_directory, path, sizeof abandoned_directory - 1);
}

const char *AbandonedDirectory() noexcept { return abandoned_directory; }

void SetInterruptHook(InterruptHook hook) noexcept { interrupt_hook.store(hook); }

void HoldAsTheRuns(std::vector<pid_t> pids) {
  held_as_the_runs = std::move(pids);
  HoldForHandlers(held_as_the_runs.data(), static_cast<int>(held_as_the_runs.size()));
}

// The C streams (the run log too) are written out first: the note goes to
// the descriptors directly, after them.
void EndInterruptedRunNow() {
  KillAllDescendants();
  if (abandoned_directory[0] != '\0') {
    nftw(abandoned_directory, RemoveEntry, 20, FTW_DEPTH | FTW_PHYS);
  }
  std::fflush(nullptr);
  const SignalName second(second_signal.load());
  const char *const note[] = {"The run was ended at once by a second signal, ", second.text(),
                              ": every process it started was killed, and no report was "
                              "written.\n",
                              nullptr};
  WriteRunEndNote(note);
  DieBySignal(InterruptSignal());
}

// The interrupted test's log and the report already say it; standard error,
// read by whoever started the run, says it too.
void EndAsInterruptedIfSignalled() {
  if (InterruptSignal() != 0) {
    KillAllDescendants();
    std::fflush(nullptr);
    const std::string text = InterruptionText() + ".\n";
    const char *const note[] = {text.c_str(), nullptr};
    WriteToStandardError(note);
    DieBySignal(InterruptSignal());
  }
}
