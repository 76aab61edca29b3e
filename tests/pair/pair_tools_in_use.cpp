/*
 * Finds running processes that look like board tools working on the given pair and describes them
 * in one line apiece, sending no signal. Processes of this run, those already named and zombies
 * are dropped; the rest are matched by their arguments against this process's working directory
 * and the unit texts. For a match, its mark decides whether it is skipped as this run's own or
 * which words about its origin are used.
 */
#include "pair/pair_tools_in_use.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "process/proc_stat.h"
#include "process/run_mark.h"
#include "process/session_processes.h"

namespace {

const char *const kTools[] = {"fwinfo", "mkframes", "tvgconf", "grabconf", "tvgplay", "grab"};

// The kernel puts a NUL after each argument. For "./grab", "-u" and "0" the text is 12 bytes: the
// pieces start at 0, 7 and 10, then start becomes 12, which ends the loop without an extra empty
// argument.
std::vector<std::string> ArgumentList(pid_t pid) {
  const std::string text = ProcFileText(ProcPath(pid, "cmdline"));
  std::vector<std::string> arguments;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\0', start);
    const size_t stop = end == std::string::npos ? text.size() : end;
    arguments.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return arguments;
}

// The tool's name when the path names one of the six in `directory`: as
// "./tool" from a process working there, or by its whole path. A working
// directory that cannot be read (another user's process) counts only for
// the whole path.
std::string ToolNamed(const std::string &path, const std::string &directory,
                      const std::string &cwd) {
  for (const char *tool : kTools) {
    if ((path == std::string("./") + tool && cwd == directory) || path == directory + "/" + tool) {
      return tool;
    }
  }
  return "";
}

std::string ValueAfter(const std::vector<std::string> &arguments, const std::string &option) {
  const auto found = std::find(arguments.begin(), arguments.end(), option);
  // An option that is absent or stands last gives an empty string; if it is repeated, the first
  // value counts.
  return found == arguments.end() || found + 1 == arguments.end() ? "" : *(found + 1);
}

// The image generator has no unit: it is never taken for the pair's.
bool DrivesThePair(const std::vector<std::string> &arguments, const std::string &tool,
                   const PairUnitTexts &units) {
  // Units are compared as text, so "-u 01" does not match a unit text of "1".
  const std::string unit = ValueAfter(arguments, "-u");
  if (tool == "tvgconf" || tool == "tvgplay") {
    return unit == units.tvg;
  }
  if (tool == "grabconf" || tool == "grab") {
    return unit == units.r7;
  }
  return tool == "fwinfo" && (unit == units.tvg || unit == units.r7);
}

// A tool's path is the program's first argument, or its second under an
// interpreter ("/bin/sh ./grab ...").
bool IsPairTool(pid_t pid, const std::string &directory, const PairUnitTexts &units) {
  const std::string cwd = LinkTarget(ProcPath(pid, "cwd"));
  const std::vector<std::string> arguments = ArgumentList(pid);
  for (size_t index = 0; index < 2 && index < arguments.size(); ++index) {
    const std::string tool = ToolNamed(arguments[index], directory, cwd);
    if (!tool.empty()) {
      // The first argument that names a tool settles the answer: in "/bin/sh ./grab -u 0", index 0
      // names none and index 1 gives grab.
      return DrivesThePair(arguments, tool, units);
    }
  }
  return false;
}

// "PID.START.BOOT" of a mark's run: whether it still runs.
std::optional<pid_t> LiveRunOf(const std::string &run) {
  ProcessIdentity identity;
  char boot[64] = {};
  long pid = 0;
  // The width 63 leaves room in boot for the terminating NUL.
  if (std::sscanf(run.c_str(), "%ld.%llu.%63s", &pid, &identity.start_ticks, boot) != 3) {
    return std::nullopt;
  }
  identity.pid = static_cast<pid_t>(pid);
  // Pids are given out again and start ticks count from boot, so the two identify a run only
  // within one boot; the boot id is therefore compared first.
  return BootId() == boot && StillRunning(identity) ? std::optional<pid_t>(identity.pid)
                                                    : std::nullopt;
}

std::string RunWordsOf(const std::string &run) {
  const std::optional<pid_t> live = LiveRunOf(run);
  if (live) {
    return "was started by another run of this program (pid " + std::to_string(*live) +
           "), which is still running";
  }
  return "was started by a run of this program that has ended and that no record of this pair "
         "names";
}

std::string LineFor(pid_t pid) {
  const ProcessMark mark = MarkOf(pid);
  const std::string process = "Process " + std::to_string(pid);
  const std::string command = " (" + CommandLineOf(pid) + ")";
  if (mark.state == ProcessMark::State::kUnreadable) {
    const std::optional<uid_t> owner = OwnerOf(pid);
    return process + " of " + UserName(owner.value_or(0)) + command +
           " is using the pair; it is not this user's, so who started it cannot be read; it "
           "was left alone.";
  }
  const std::string who = mark.state == ProcessMark::State::kFound
                              ? RunWordsOf(mark.run)
                              : "was not started by a run of this program";
  return process + command + " is using the pair and " + who + "; it was left alone.";
}

}  // namespace

std::vector<std::string> NamePairToolsInUse(const PairUnitTexts &units,
                                            const std::vector<pid_t> &named) {
  const std::string directory = LinkTarget(ProcPath(getpid(), "cwd"));
  const std::vector<pid_t> ours = LivingDescendantsWithDaemons();
  std::vector<std::string> lines;
  for (pid_t pid : AllProcesses()) {
    const std::optional<ProcStat> stat = ReadProcStat(pid);
    const bool skipped = std::count(named.begin(), named.end(), pid) != 0 ||
                         std::count(ours.begin(), ours.end(), pid) != 0 || pid == getpid();
    // A zombie has no command line left to match. An empty stat means that the process could not
    // be read, for instance because it ended after the list was taken.
    if (skipped || !stat || stat->zombie || !IsPairTool(pid, directory, units)) {
      continue;
    }
    const ProcessMark mark = MarkOf(pid);
    // Catches a process of this run that is not in ours, for example one started after that list
    // was taken.
    if (mark.state == ProcessMark::State::kFound && mark.run == ThisRun().Text()) {
      continue;
    }
    lines.push_back(LineFor(pid));
  }
  return lines;
}
