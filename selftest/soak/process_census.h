// What a process holds that a leak would grow: its open descriptors and its
// child processes, zombies included.
#pragma once

#include <cstddef>
#include <ostream>

struct ProcessCensus {
  std::size_t open_descriptors;
  std::size_t child_processes;

  friend bool operator==(const ProcessCensus &a, const ProcessCensus &b) {
    return a.open_descriptors == b.open_descriptors && a.child_processes == b.child_processes;
  }
  friend std::ostream &operator<<(std::ostream &os, const ProcessCensus &c) {
    return os << c.open_descriptors << " open descriptors, " << c.child_processes
              << " child processes";
  }
};

// Counts the entries of /proc/self/fd and the processes in /proc whose
// parent is this process.
ProcessCensus TakeCensus();
