// The mark a run leaves on every process it starts: an environment variable
// that each child receives and every descendant inherits, naming the run (its
// pid, its start time and the boot) and the child it descends from. A pid
// alone proves nothing (it is reused); a pid with its start time names one
// process for the life of the boot. What carries a run's mark was started by
// that run, whatever its name, its session or its parent now.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

// A process for the life of the boot: its pid and when it started (in clock
// ticks after the boot, as /proc gives it).
struct ProcessIdentity {
  pid_t pid = 0;
  unsigned long long start_ticks = 0;

  bool operator==(const ProcessIdentity &other) const {
    return pid == other.pid && start_ticks == other.start_ticks;
  }
};

// A run of the program: its process, the boot it ran in and its session.
struct RunIdentity {
  ProcessIdentity process;
  std::string boot_id;
  pid_t session = 0;

  // "PID.START.BOOT", the run's part of the mark.
  std::string Text() const;
};

// The variable that carries the mark.
extern const char kRunMarkVariable[];

// This run, as its children's marks name it.
const RunIdentity &ThisRun();

// Call once at start, before any child: an inherited mark (the program run
// by a tool of another run) is not passed on.
void ForgetInheritedRunMark();

// The environment entry for the child numbered `child`: "NAME=RUN/CHILD".
std::string ChildMarkEntry(int child);

// When pid started, or nothing once it is gone.
std::optional<unsigned long long> StartTicksOf(pid_t pid);

// The process now at pid is the one that identity names.
bool StillRunning(const ProcessIdentity &identity);

// This boot's id (/proc/sys/kernel/random/boot_id).
const std::string &BootId();

// The real user id of pid, or nothing once it is gone.
std::optional<uid_t> OwnerOf(pid_t pid);

// The session of pid, or nothing once it is gone.
std::optional<pid_t> SessionOf(pid_t pid);

struct ProcessMark {
  enum class State { kGone, kUnreadable, kNone, kFound } state = State::kGone;
  std::string run;  // the run's part, when found
  int child = 0;
};

// The mark pid carries. Only its owner (or root) may read it.
ProcessMark MarkOf(pid_t pid);

// A user's name, or its number when it has none.
std::string UserName(uid_t uid);
