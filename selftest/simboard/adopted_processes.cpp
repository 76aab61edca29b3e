/*
 * Reads what /proc shows of a process and finds the sleep processes among this process's living
 * children. FactsOf fills one ProcessFacts from several separate reads, so a process that changes
 * or ends meanwhile can give a mixed or partly empty result. Sleeping matches complete command
 * lines, and SleepingOnceStarted polls it until a match appears or its time is up.
 */
#include "adopted_processes.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <sstream>
#include <thread>

#include "private_host.h"
#include "process_listing.h"

namespace simboard_test {

namespace {

std::string ProcFile(pid_t pid, const std::string &name) {
  return "/proc/" + std::to_string(pid) + "/" + name;
}

std::string LinkTarget(const std::string &path) {
  // readlink writes no terminating nul, so the string is built from the returned length. A failed
  // read gives an empty string.
  char target[PATH_MAX];
  ssize_t size = ::readlink(path.c_str(), target, sizeof target);
  return size < 0 ? std::string() : std::string(target, static_cast<std::size_t>(size));
}

std::vector<std::string> SplitAtNuls(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  // A nul ends an argument instead of separating two, so "sleep\0" "5000\0" gives two words and no
  // empty third.
  for (std::string word; std::getline(in, word, '\0');) {
    words.push_back(word);
  }
  return words;
}

// state, parent, group and session follow the command name, which may hold
// blanks and parentheses itself.
void ReadStat(pid_t pid, ProcessFacts &facts) {
  std::string stat = ReadText(ProcFile(pid, "stat"));
  // The last ')' ends the name even if the name holds one: "7 (a) b) S 1 7 7" gives state S,
  // parent 1, group 7 and session 7.
  std::size_t end_of_name = stat.rfind(')');
  if (end_of_name == std::string::npos) {
    return;
  }
  std::istringstream fields(stat.substr(end_of_name + 1));
  char state = 0;
  fields >> state >> facts.parent >> facts.group >> facts.session;
}

unsigned long long IgnoredSignalsOf(pid_t pid) {
  std::istringstream status(ReadText(ProcFile(pid, "status")));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) == 0) {
      // The mask is hexadecimal. 4000 has bit 14 set, which means signal 15 is ignored.
      return std::stoull(line.substr(7), nullptr, 16);
    }
  }
  return 0;
}

std::vector<std::string> CommandOf(pid_t pid) {
  return SplitAtNuls(ReadText(ProcFile(pid, "cmdline")));
}

}  // namespace

ProcessFacts FactsOf(pid_t pid) {
  ProcessFacts facts;
  ReadStat(pid, facts);
  facts.command = CommandOf(pid);
  facts.working_directory = LinkTarget(ProcFile(pid, "cwd"));
  for (int fd : OpenDescriptorsOf(pid)) {
    facts.descriptors[fd] = DescriptorTarget(pid, fd);
  }
  facts.ignored_signals = IgnoredSignalsOf(pid);
  return facts;
}

std::string DescriptorTarget(pid_t pid, int fd) {
  return LinkTarget(ProcFile(pid, "fd/" + std::to_string(fd)));
}

std::vector<pid_t> AdoptedProcesses::Sleeping(const std::string &seconds) const {
  std::vector<pid_t> found;
  for (pid_t child : subreaper_.LivingChildren()) {
    if (CommandOf(child) == std::vector<std::string>{"sleep", seconds}) {
      found.push_back(child);
    }
  }
  return found;
}

std::vector<pid_t> AdoptedProcesses::SleepingOnceStarted(const std::string &seconds) const {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<pid_t> found = Sleeping(seconds);
  while (found.empty() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    found = Sleeping(seconds);
  }
  return found;
}

}  // namespace simboard_test
