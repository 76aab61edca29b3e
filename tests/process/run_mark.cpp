/*
 * Builds the text that ties a process to the run that started it, and reads it back from a live
 * process. ThisRun gathers the identity once and keeps it; ChildMarkEntry joins its text to a
 * child number, and MarkOf finds that entry in /proc/PID/environ and splits it again. StillRunning
 * compares start ticks as well as the pid, so that a reused pid does not match.
 */
#include "process/run_mark.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "process/proc_stat.h"

const char kRunMarkVariable[] = "INTEG_TEST_ZUTVG_ZUR7_RUN";

namespace {

std::string ReadBootId() {
  // The file's trailing newline would otherwise become part of the run's text.
  std::string text = ProcFileText("/proc/sys/kernel/random/boot_id");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

RunIdentity ReadThisRun() {
  RunIdentity run;
  run.process.pid = getpid();
  run.process.start_ticks = StartTicksOf(run.process.pid).value_or(0);
  run.boot_id = BootId();
  run.session = getsid(0);
  return run;
}

// "NAME=VALUE" entries of /proc/PID/environ, each ended by a NUL.
std::optional<std::string> EnvironmentValue(const std::string &environment, const char *name) {
  // With the '=' included, a variable whose name merely begins with `name` does not match.
  const std::string wanted = std::string(name) + "=";
  for (size_t start = 0; start < environment.size();) {
    const size_t end = environment.find('\0', start);
    // A last entry without its NUL, as after a read cut short, runs to the end of the text.
    const size_t stop = end == std::string::npos ? environment.size() : end;
    if (environment.compare(start, wanted.size(), wanted) == 0) {
      return environment.substr(start + wanted.size(), stop - start - wanted.size());
    }
    start = stop + 1;
  }
  return std::nullopt;
}

// "RUN/CHILD" into its parts; a value of another form is no mark.
bool ParseMark(const std::string &value, ProcessMark &mark) {
  // "12.500.abc/3" gives run "12.500.abc" and child 3; "/3" and "12.500.abc/" are refused because
  // one part is empty.
  const size_t slash = value.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == value.size()) {
    return false;
  }
  char *end = nullptr;
  const long child = std::strtol(value.c_str() + slash + 1, &end, 10);
  if (*end != '\0' || child < 0) {
    return false;
  }
  mark.run = value.substr(0, slash);
  mark.child = static_cast<int>(child);
  return true;
}

// The "Uid:" line of /proc/PID/status: real, effective, saved, file system.
std::optional<uid_t> RealUidIn(const std::string &status) {
  // The leading newline ties the match to the start of a line; the 5 skipped below are that
  // newline and "Uid:", so the first number read is the real user id.
  const size_t at = status.find("\nUid:");
  if (at == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream fields(status.substr(at + 5));
  unsigned long uid = 0;
  if (!(fields >> uid)) {
    return std::nullopt;
  }
  return static_cast<uid_t>(uid);
}

}  // namespace

std::string RunIdentity::Text() const {
  return std::to_string(process.pid) + "." + std::to_string(process.start_ticks) + "." + boot_id;
}

const std::string &BootId() {
  static const std::string boot_id = ReadBootId();
  return boot_id;
}

const RunIdentity &ThisRun() {
  static const RunIdentity run = ReadThisRun();
  return run;
}

void ForgetInheritedRunMark() {
  unsetenv(kRunMarkVariable);
  // Fixes the identity now, so the session in it stays the one the program had at this call.
  ThisRun();
}

std::string ChildMarkEntry(int child) {
  return std::string(kRunMarkVariable) + "=" + ThisRun().Text() + "/" + std::to_string(child);
}

std::optional<unsigned long long> StartTicksOf(pid_t pid) {
  const std::optional<ProcStat> stat = ReadProcStat(pid);
  if (!stat) {
    return std::nullopt;
  }
  return stat->start_ticks;
}

bool StillRunning(const ProcessIdentity &identity) {
  const std::optional<ProcStat> stat = ReadProcStat(identity.pid);
  // A zombie still has its pid and start ticks but counts as ended.
  return stat && !stat->zombie && stat->start_ticks == identity.start_ticks;
}

std::optional<uid_t> OwnerOf(pid_t pid) { return RealUidIn(ProcFileText(ProcPath(pid, "status"))); }

std::optional<pid_t> SessionOf(pid_t pid) {
  const std::optional<ProcStat> stat = ReadProcStat(pid);
  if (!stat) {
    return std::nullopt;
  }
  return stat->session;
}

ProcessMark MarkOf(pid_t pid) {
  ProcessMark mark;
  std::string environment;
  const int error = ReadProcFile(ProcPath(pid, "environ"), environment);
  if (error != 0) {
    // A refused open means unreadable only while the pid still has a stat entry; otherwise the
    // process is gone.
    const bool denied = (error == EACCES || error == EPERM) && ReadProcStat(pid);
    mark.state = denied ? ProcessMark::State::kUnreadable : ProcessMark::State::kGone;
    return mark;
  }
  const std::optional<std::string> value = EnvironmentValue(environment, kRunMarkVariable);
  // ParseMark fills the mark only after its checks pass, so a malformed value leaves the run empty
  // and the child 0.
  mark.state =
      value && ParseMark(*value, mark) ? ProcessMark::State::kFound : ProcessMark::State::kNone;
  return mark;
}

std::string UserName(uid_t uid) {
  passwd entry{};
  passwd *found = nullptr;
  char buffer[4096];
  // A user without an entry also gives 0, with `found` left null, so both are tested. The name
  // lies in `buffer` and is copied into the result on return.
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(uid);
}
