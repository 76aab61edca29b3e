/*
 * Stops the tools that a dead run left working on a board pair, and removes that run's temporary
 * directory. FindLeftovers reads the process table once, picks the pair's tools started from this
 * program's working directory, drops those below a live run, and adds the descendants of the rest.
 * StopDeadRunLeftovers sends them SIGTERM, waits, sends SIGKILL to those still living and waits
 * again, sorting them into stopped and unstopped. From the first signal on, each process is held
 * by a pidfd. RemoveDeadRunDirectory works apart from this and deletes a directory after checking
 * its name, type and owner.
 */
#include "dead_run_leftovers.h"

#include <dirent.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>

#include "session_processes.h"
#include "termination_grace.h"

namespace {

// SIGKILL cannot be caught, but the end may still take a moment to show; this bounds the wait for
// it.
constexpr int kKillSettlingMs = 2000;

const char *const kTvgTools[] = {"tvgconf", "tvgplay"};
const char *const kR7Tools[] = {"grabconf", "grab"};

std::string LinkTarget(const std::string &path) {
  char target[4096];
  const ssize_t size = readlink(path.c_str(), target, sizeof target);
  // readlink writes no closing zero, so the string is built from the size it returns. A link that
  // cannot be read gives "".
  return size > 0 ? std::string(target, static_cast<size_t>(size)) : std::string();
}

std::string ProcLink(pid_t pid, const char *name) {
  return LinkTarget("/proc/" + std::to_string(pid) + "/" + name);
}

// The arguments in cmdline are each closed by a zero byte. "grab", zero, "-u", zero gives two
// entries; an empty argument keeps its place as "", so an option and its value stay neighbours.
std::vector<std::string> ArgumentList(pid_t pid) {
  const std::string text = ProcFileText("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> arguments;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\0', start);
    const size_t stop = end == std::string::npos ? text.size() : end;
    arguments.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return arguments;
}

// The tool's name when the path is one of the six in `directory`.
std::string ToolNamed(const std::string &path, const std::string &directory) {
  for (const char *tool : {"fwinfo", "mkframes", "tvgconf", "grabconf", "tvgplay", "grab"}) {
    if (path == std::string("./") + tool || path == directory + "/" + tool) {
      return tool;
    }
  }
  return "";
}

// Takes the first place where the option stands. An option that comes last has no value and gives
// "". Writing index + 1 < size keeps an empty list from wrapping below zero.
std::string ValueAfter(const std::vector<std::string> &arguments, const std::string &option) {
  for (size_t index = 0; index + 1 < arguments.size(); ++index) {
    if (arguments[index] == option) {
      return arguments[index + 1];
    }
  }
  return "";
}

// The array type fixes the length at two, so a list that grows will not compile until this
// comparison is changed with it.
bool NamesOneOf(const std::string &tool, const char *const (&tools)[2]) {
  return tool == tools[0] || tool == tools[1];
}

// The pair's tool: its unit argument is the pair's unit of its board type;
// the image generator, which has none, writes into the dead run's directory.
bool DrivesThePair(const std::vector<std::string> &arguments, const std::string &tool,
                   const PairUnitTexts &units, const std::string &dead_temp_dir) {
  const std::string unit = ValueAfter(arguments, "-u");
  if (NamesOneOf(tool, kTvgTools)) {
    return unit == units.tvg;
  }
  if (NamesOneOf(tool, kR7Tools)) {
    return unit == units.r7;
  }
  if (tool == "fwinfo") {
    return unit == units.tvg || unit == units.r7;
  }
  // The slash after the directory keeps "/tmp/run1" from matching "/tmp/run10/image". Without the
  // test for an empty directory, the prefix would be "/" and match any absolute path.
  return !dead_temp_dir.empty() && ValueAfter(arguments, "-i").rfind(dead_temp_dir + "/", 0) == 0;
}

// A tool path is the program's first argument, or its second under an
// interpreter ("/bin/sh ./grab ...").
bool IsPairTool(pid_t pid, const std::string &directory, const PairUnitTexts &units,
                const std::string &dead_temp_dir) {
  // A path such as "./grab" means this directory's tool only when the process works in the same
  // directory.
  if (ProcLink(pid, "cwd") != directory) {
    return false;
  }
  const std::vector<std::string> arguments = ArgumentList(pid);
  // The first argument that names a tool decides. For "/bin/sh ./grab -u 3" the first word is no
  // tool and the second gives "grab", whose unit is then compared.
  for (size_t index = 0; index < 2 && index < arguments.size(); ++index) {
    const std::string tool = ToolNamed(arguments[index], directory);
    if (!tool.empty()) {
      return DrivesThePair(arguments, tool, units, dead_temp_dir);
    }
  }
  return false;
}

// `children` maps a parent's pid to the pids of its children, so that a subtree can be walked
// downwards; `processes` serves the walk upwards through the parents.
struct ProcessTable {
  std::map<pid_t, RunProcess> processes;
  std::multimap<pid_t, pid_t> children;
};

ProcessTable ReadProcessTable() {
  ProcessTable table;
  DIR *proc = opendir("/proc");
  if (proc == nullptr) {
    return table;
  }
  while (const dirent *entry = readdir(proc)) {
    char *end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    RunProcess process{};
    // Names such as "self" leave `end` on a letter and are skipped, as is a process that ended
    // before it could be read. If /proc cannot be opened the table stays empty and no leftovers
    // are found.
    if (*end == '\0' && pid > 0 && ReadProcess(static_cast<pid_t>(pid), process)) {
      table.processes[process.pid] = process;
      table.children.emplace(process.parent, process.pid);
    }
  }
  closedir(proc);
  return table;
}

// A live run (this one, or another run of the program) owns what descends
// from it: the program is a child subreaper, its orphans stay below it.
bool OwnedByALiveRun(pid_t pid, const ProcessTable &table, const std::string &program) {
  std::set<pid_t> seen;
  for (auto found = table.processes.find(pid); found != table.processes.end();
       found = table.processes.find(found->second.parent)) {
    // The table is read one process after another while pids come and go, so its parent links
    // could form a loop; a pid seen twice ends the walk.
    if (!seen.insert(found->first).second) {
      return false;
    }
    // The walk starts with the process itself and climbs to the first ancestor that runs the same
    // executable as this program.
    if (ProcLink(found->first, "exe") == program) {
      return true;
    }
  }
  return false;
}

void AddSubtree(pid_t root, const ProcessTable &table, std::set<pid_t> &found) {
  // A failed insert means this subtree was already added, as when a tool is itself below another
  // leftover. It also ends the recursion if the links form a loop.
  if (!found.insert(root).second) {
    return;
  }
  const auto [first, last] = table.children.equal_range(root);
  for (auto child = first; child != last; ++child) {
    AddSubtree(child->second, table, found);
  }
}

std::set<pid_t> FindLeftovers(const PairUnitTexts &units, const std::string &dead_temp_dir) {
  const std::string directory = ProcLink(getpid(), "cwd");
  const std::string program = ProcLink(getpid(), "exe");
  const ProcessTable table = ReadProcessTable();
  std::set<pid_t> leftovers;
  for (const auto &[pid, process] : table.processes) {
    // A zombie has already ended and is not taken as a starting point. The descendants added below
    // need not be tools themselves: what a leftover tool started goes with it.
    if (!process.zombie && IsPairTool(pid, directory, units, dead_temp_dir) &&
        !OwnedByALiveRun(pid, table, program)) {
      AddSubtree(pid, table, leftovers);
    }
  }
  return leftovers;
}

// The pidfd stays bound to the one process, so a later signal cannot reach a new process that was
// given the same pid. StopDeadRunLeftovers closes it.
struct Target {
  StoppedProcess process;
  int pidfd;
};

int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Returns 0 or the errno value itself, so the caller can tell a process that is gone (ESRCH) from
// one it may not signal.
int SignalThrough(int pidfd, int signal_number) {
  return syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0) == 0 ? 0 : errno;
}

// Waits until every target has ended or the time is up; the ended ones are
// moved to `ended`.
void WaitForEnds(std::vector<Target> &targets, int at_most_ms, std::vector<Target> &ended) {
  // The steady clock keeps a change of the system time from stretching or cutting the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(at_most_ms);
  while (!targets.empty() && std::chrono::steady_clock::now() < until) {
    std::vector<pollfd> watched;
    for (const Target &target : targets) {
      watched.push_back({target.pidfd, POLLIN, 0});
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    // A pidfd becomes readable when its process ends. The time left is kept from going below 0,
    // since poll takes a negative timeout as waiting without end.
    poll(watched.data(), watched.size(), static_cast<int>(std::max<long>(left.count(), 0)));
    std::vector<Target> living;
    for (size_t index = 0; index < targets.size(); ++index) {
      (watched[index].revents != 0 ? ended : living).push_back(targets[index]);
    }
    // `targets` now holds just those still living, which is what the caller goes on to kill or
    // report.
    targets.swap(living);
  }
}

}  // namespace

DeadRunCleanUp StopDeadRunLeftovers(const PairUnitTexts &units, const std::string &dead_temp_dir) {
  DeadRunCleanUp cleanup;
  std::vector<Target> targets;
  for (pid_t pid : FindLeftovers(units, dead_temp_dir)) {
    // The command line is read before the signal, because it can no longer be read once the
    // process has ended.
    const Target target{{pid, CommandLineOf(pid)}, OpenPidfd(pid)};
    const int error = target.pidfd < 0 ? errno : SignalThrough(target.pidfd, SIGTERM);
    if (error == 0) {
      // ESRCH means the process ended by itself in the meantime, so it is listed neither as
      // stopped nor as unstopped. Other errors are reported with the process.
      targets.push_back(target);
    } else if (error != ESRCH) {
      cleanup.unstopped.push_back({target.process, error});
    }
    // A process that could not be signalled never enters `targets`, so the closing loops at the
    // end would miss its pidfd.
    if (error != 0 && target.pidfd >= 0) {
      close(target.pidfd);
    }
  }
  std::vector<Target> ended;
  // The targets share one grace period, so the whole wait does not grow with their number.
  WaitForEnds(targets, kTerminateGraceMs, ended);
  for (const Target &target : targets) {
    SignalThrough(target.pidfd, SIGKILL);
  }
  WaitForEnds(targets, kKillSettlingMs, ended);
  for (const Target &target : ended) {
    cleanup.stopped.push_back(target.process);
    close(target.pidfd);
  }
  for (const Target &target : targets) {
    // These outlived SIGKILL by the settling time; ETIMEDOUT stands as their error because no call
    // failed.
    cleanup.unstopped.push_back({target.process, ETIMEDOUT});
    close(target.pidfd);
  }
  return cleanup;
}

namespace {

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) noexcept {
  // A result other than 0 makes nftw stop there, so the removal ends at the first entry that
  // cannot be removed.
  return std::remove(path);
}

bool IsRunDirectoryName(const std::string &name) {
  static const std::regex pattern("integ_test_zutvg_to_zur7-output-[0-9]{8}-[0-9]{6}");
  // The whole name must match, as "integ_test_zutvg_to_zur7-output-20240131-093000" does; a
  // further slash or ".." cannot slip through.
  return std::regex_match(name, pattern);
}

}  // namespace

bool RemoveDeadRunDirectory(const std::string &temp_root, const std::string &directory) {
  struct stat status {};
  // temp_root must end with its slash, because what follows it is matched as a bare name. lstat
  // does not follow a symbolic link, so a link with a fitting name is refused, and so is a
  // directory of another user.
  if (directory.rfind(temp_root, 0) != 0 ||
      !IsRunDirectoryName(directory.substr(temp_root.size())) ||
      lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != geteuid()) {
    return false;
  }
  // FTW_DEPTH visits the contents before their directory, which must be empty to be removed.
  // FTW_PHYS removes symbolic links themselves instead of following them out of the directory.
  return nftw(directory.c_str(), RemoveEntry, 20, FTW_DEPTH | FTW_PHYS) == 0;
}
