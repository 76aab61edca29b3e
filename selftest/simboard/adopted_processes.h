// Processes the tools leave running. While an AdoptedProcesses lives, this
// test process is a child subreaper: what a tool leaves behind becomes its
// child once the tool has ended, where a test can look at it and reap it.
// Every child still there at the end is killed and reaped.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "child_subreaper.h"

namespace simboard_test {

// What /proc shows of a process.
struct ProcessFacts {
  pid_t parent = 0;
  pid_t group = 0;
  pid_t session = 0;
  std::vector<std::string> command;  // its argv
  std::string working_directory;
  std::map<int, std::string> descriptors;  // fd -> what it refers to
  unsigned long long ignored_signals = 0;  // bit N-1 set: signal N ignored
};

ProcessFacts FactsOf(pid_t pid);

// What descriptor fd of process pid refers to, e.g. "pipe:[1234]".
std::string DescriptorTarget(pid_t pid, int fd);

class AdoptedProcesses {
 public:
  // The living children of this process whose command is `sleep seconds`.
  std::vector<pid_t> Sleeping(const std::string &seconds) const;

  // The same, once there is one or ten seconds passed: a child shows its
  // command only when its exec of sleep is done, which may come after the
  // tool that started it has ended.
  std::vector<pid_t> SleepingOnceStarted(const std::string &seconds) const;

 private:
  ChildSubreaper subreaper_;
};

}  // namespace simboard_test
