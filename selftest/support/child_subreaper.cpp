/*
 * Turns the subreaper flag on for the object's lifetime and, before clearing it, kills and reaps
 * the children that /proc lists as still running.
 */
#include "child_subreaper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "process_listing.h"

ChildSubreaper::ChildSubreaper() {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    ADD_FAILURE() << "cannot become a child subreaper: " << std::strerror(errno);
  }
}

ChildSubreaper::~ChildSubreaper() {
  for (const pid_t child : LivingChildren()) {
    KillAndReap(child);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

std::vector<pid_t> ChildSubreaper::LivingChildren() const {
  std::vector<pid_t> living;
  for (const pid_t child : ChildrenOf(getpid())) {
    // With WNOHANG, 0 means the child has not ended. An ended one is reaped by this call, which
    // then returns its pid, so it stays out of the list.
    if (waitpid(child, nullptr, WNOHANG) == 0) {
      living.push_back(child);
    }
  }
  return living;
}

void KillAndReap(pid_t child) {
  kill(child, SIGKILL);
  // Only an interrupted wait is repeated; another error, such as ECHILD, ends the loop.
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}
