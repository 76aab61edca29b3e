/*
 * Pairs each living child that the subreaper reports with its command line.
 */
#include "orphan_watch.h"

#include "process_scan.h"

namespace e2e {

std::vector<Adopted> OrphanWatch::Living() const {
  std::vector<Adopted> living;
  for (const pid_t child : subreaper_.LivingChildren()) {
    living.push_back({child, CommandLineOf(child)});
  }
  return living;
}

}  // namespace e2e
