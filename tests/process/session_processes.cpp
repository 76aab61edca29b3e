/*
 * Walks the process tree in /proc downwards from a pid and answers questions about what it finds.
 * Below does the walk: ChildrenOf gives one level, ReadEntry adds parent, session and zombie
 * state. The public functions filter that list, and two of them also reap zombies that are the
 * program's own children. No result is kept between calls, so a list may be out of date as soon as
 * it is returned.
 */
#include "process/session_processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sstream>

#include "process/run_mark.h"

namespace {

struct ProcessEntry {
  pid_t pid;
  pid_t parent;
  pid_t session;
  bool zombie;
};

bool IsNumber(const char *name) {
  // The empty name is refused first, because all_of over no characters is true.
  return *name != '\0' && std::all_of(name, name + std::char_traits<char>::length(name),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

bool ReadEntry(pid_t pid, ProcessEntry &entry) {
  const std::optional<ProcStat> stat = ReadProcStat(pid);
  if (!stat) {
    return false;
  }
  entry = {pid, stat->parent, stat->session, stat->zombie};
  return true;
}

// The kernel lists each thread's children; only the program's own
// descendants are read, never the whole of /proc.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  const std::string tasks_path = "/proc/" + std::to_string(pid) + "/task";
  DIR *tasks = opendir(tasks_path.c_str());
  // A process that is already gone has no task directory and counts as childless.
  if (tasks == nullptr) {
    return children;
  }
  while (const dirent *task = readdir(tasks)) {
    if (!IsNumber(task->d_name)) {
      continue;
    }
    // Each thread's file lists only the children of that thread, so one file alone would miss
    // those started by other threads.
    std::istringstream list(ProcFileText(tasks_path + "/" + task->d_name + "/children"));
    long child = 0;
    while (list >> child) {
      children.push_back(static_cast<pid_t>(child));
    }
  }
  closedir(tasks);
  return children;
}

// A process that left the run's session and whose parent has ended (it came
// to the program, the subreaper) is a daemon: it is not the run's to stop.
bool IsDaemon(const ProcessEntry &entry, pid_t session) {
  return entry.session != session && entry.parent == getpid();
}

// Depth first below root; `spared` subtrees are not entered, and daemons
// only when asked.
std::vector<ProcessEntry> Below(pid_t root, const std::vector<pid_t> &spared,
                                bool with_daemons = false) {
  const pid_t session = getsid(0);
  std::vector<ProcessEntry> found;
  // A stack of pids still to expand. If root has children A and B, both are recorded, then B is
  // expanded before A; a parent therefore always comes before its own children in the result,
  // which MarkedAsOrBelow needs.
  std::vector<pid_t> parents{root};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    for (pid_t pid : ChildrenOf(parent)) {
      ProcessEntry child{};
      // A child may be reaped between the listing and ReadEntry; it is passed over. Whatever is
      // skipped here is not pushed either, so its whole subtree stays out.
      if (std::find(spared.begin(), spared.end(), pid) != spared.end() || !ReadEntry(pid, child) ||
          (!with_daemons && IsDaemon(child, session))) {
        continue;
      }
      found.push_back(child);
      parents.push_back(pid);
    }
  }
  return found;
}

}  // namespace

bool ReadProcess(pid_t pid, RunProcess &process) {
  ProcessEntry entry{};
  if (!ReadEntry(pid, entry)) {
    return false;
  }
  process = {entry.pid, entry.parent, entry.zombie};
  return true;
}

void BecomeChildSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

std::vector<RunProcess> RunDescendants(const std::vector<pid_t> &spared) {
  std::vector<RunProcess> descendants;
  for (const ProcessEntry &entry : Below(getpid(), spared)) {
    descendants.push_back({entry.pid, entry.parent, entry.zombie});
  }
  return descendants;
}

std::vector<pid_t> LivingAfterReaping(const std::vector<pid_t> &spared) {
  std::vector<pid_t> living;
  for (const RunProcess &process : RunDescendants(spared)) {
    if (!process.zombie) {
      living.push_back(process.pid);
    } else if (process.parent == getpid()) {
      // Only a parent can reap, so other processes' zombies are left to theirs. WNOHANG keeps the
      // call from ever blocking.
      waitpid(process.pid, nullptr, WNOHANG);
    }
  }
  return living;
}

void SignalAllDescendants(int signal_number) {
  for (const RunProcess &process : RunDescendants()) {
    // A zombie has already ended, so a signal would do nothing to it.
    if (!process.zombie) {
      kill(process.pid, signal_number);
    }
  }
}

std::vector<pid_t> LivingDescendantsWithDaemons() {
  std::vector<pid_t> living;
  for (const ProcessEntry &entry : Below(getpid(), {}, true)) {
    if (!entry.zombie) {
      living.push_back(entry.pid);
    }
  }
  return living;
}

std::vector<pid_t> StillTheRunsAfterReaping(const std::vector<pid_t> &pids) {
  std::vector<pid_t> living;
  if (pids.empty()) {
    return living;  // the usual case, without a look at /proc
  }
  for (const ProcessEntry &entry : Below(getpid(), {}, true)) {
    // A pid counts only if this fresh walk meets it below the program, so a number now used by an
    // unrelated process drops out.
    if (std::find(pids.begin(), pids.end(), entry.pid) == pids.end()) {
      continue;
    }
    if (!entry.zombie) {
      living.push_back(entry.pid);
    } else if (entry.parent == getpid()) {
      waitpid(entry.pid, nullptr, WNOHANG);
    }
  }
  return living;
}

std::vector<pid_t> MarkedAsOrBelow(int child, pid_t root) {
  const std::string run = ThisRun().Text();
  std::vector<pid_t> found;
  // Grows during the walk. With root 100, process 101 (parent 100) is added, and then 102 (parent
  // 101) is recognised through it.
  std::vector<pid_t> below_root{root};
  // Depth first: a parent is listed before its children.
  for (const ProcessEntry &entry : Below(getpid(), {}, true)) {
    const bool under_root =
        std::find(below_root.begin(), below_root.end(), entry.parent) != below_root.end();
    if (under_root) {
      below_root.push_back(entry.pid);
    }
    if (entry.zombie || entry.pid == root) {
      continue;
    }
    // The mark is read only where descent from root has not already settled the matter.
    const ProcessMark mark = under_root ? ProcessMark{} : MarkOf(entry.pid);
    if (under_root ||
        (mark.state == ProcessMark::State::kFound && mark.run == run && mark.child == child)) {
      found.push_back(entry.pid);
    }
  }
  return found;
}

std::vector<pid_t> SubtreeOf(pid_t pid) {
  // Listed without a look at /proc, so the result holds at least pid itself, even if it has ended.
  std::vector<pid_t> subtree{pid};
  for (const ProcessEntry &entry : Below(pid, {})) {
    subtree.push_back(entry.pid);
  }
  return subtree;
}

std::string ArgumentsOf(pid_t pid) {
  std::string words = ProcFileText("/proc/" + std::to_string(pid) + "/cmdline");
  // Each argument ends in a NUL: "ls\0-l\0" loses the last one here and becomes "ls -l" below,
  // without a trailing blank.
  while (!words.empty() && words.back() == '\0') {
    words.pop_back();
  }
  std::replace(words.begin(), words.end(), '\0', ' ');
  return words;
}

std::string CommandLineOf(pid_t pid) {
  const std::string arguments = ArgumentsOf(pid);
  if (!arguments.empty()) {
    return arguments;
  }
  // A zombie has no arguments left but keeps its name, which the kernel ends with a newline:
  // "sh\n" gives "[sh]".
  std::string name = ProcFileText("/proc/" + std::to_string(pid) + "/comm");
  if (!name.empty() && name.back() == '\n') {
    name.pop_back();
  }
  return "[" + name + "]";
}
