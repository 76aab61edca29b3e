// The processes a run started, directly or through the tools, found in
// /proc by their parent links. The program is a child subreaper, so what a
// tool leaves behind when it ends becomes the program's own child instead of
// init's, and stays findable here.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "process/proc_stat.h"

struct RunProcess {
  pid_t pid;
  pid_t parent;
  bool zombie;  // ended, waiting for its parent to reap it
};

// Any process's parent and state, whatever its session; false once it is
// gone.
bool ReadProcess(pid_t pid, RunProcess &process);

// Makes orphans of the program's descendants its children. Call once, before
// any tool starts.
void BecomeChildSubreaper();

// Every descendant of this process except the subtrees rooted at `spared`
// and the daemons: a process in a session of its own whose parent had ended
// (so that it came to the program) is left out with everything it started.
// One that left the session while its parent still runs is the run's.
std::vector<RunProcess> RunDescendants(const std::vector<pid_t> &spared = {});

// The living ones among RunDescendants(spared); the ended ones among the
// program's own children outside `spared` are reaped on the way. The
// process library's children belong in `spared`: they are its to reap.
std::vector<pid_t> LivingAfterReaping(const std::vector<pid_t> &spared);

// Sends the signal to every living descendant of the program (daemons left
// alone); reaps nothing.
void SignalAllDescendants(int signal_number);

// Every living descendant, daemons included: what may still hold a pipe of
// the run, or a pid the run once knew that is still its own.
std::vector<pid_t> LivingDescendantsWithDaemons();

// Those of `pids` that are still living descendants of the program, daemons
// included (a pid the run saw earlier, never one reused meanwhile); the
// ended ones among the program's own children are reaped on the way. None
// of `pids` may be the process library's to reap.
std::vector<pid_t> StillTheRunsAfterReaping(const std::vector<pid_t> &pids);

// The living descendants, daemons included, that carry the mark of the run's
// child numbered `child`, or that descend from `root` (whatever their mark),
// read in one walk; `root` itself is not listed.
std::vector<pid_t> MarkedAsOrBelow(int child, pid_t root);

// The pids of pid and of all its descendants, whatever their session.
std::vector<pid_t> SubtreeOf(pid_t pid);

// The arguments of pid separated by blanks; "" while it has none (during an
// exec, when the new program's arguments are not in place yet).
std::string ArgumentsOf(pid_t pid);

// Its arguments, or its name in brackets when it has none.
std::string CommandLineOf(pid_t pid);
