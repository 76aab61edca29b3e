/*
 * Sets the process-wide subreaper flag for the object's lifetime, and finds leftover children by
 * one scan that both callers and the destructor use.
 */
#include "orphan_watch.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "process_listing.h"
#include "process_scan.h"

namespace e2e {

OrphanWatch::OrphanWatch() {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    ADD_FAILURE() << "cannot become a child subreaper: " << std::strerror(errno);
  }
}

OrphanWatch::~OrphanWatch() {
  for (const Adopted &child : Living()) {
    KillAndReap(child.pid);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

std::vector<Adopted> OrphanWatch::Living() const {
  std::vector<Adopted> living;
  for (const pid_t child : ChildrenOf(getpid())) {
    // Zero means the child has not ended; one that has is reaped by this very call and left out.
    if (waitpid(child, nullptr, WNOHANG) == 0) {
      living.push_back({child, CommandLineOf(child)});
    }
  }
  return living;
}

}  // namespace e2e
