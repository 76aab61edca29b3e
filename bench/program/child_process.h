// Runs a program of the scratch run directory as a lab host would: in that
// directory, with the given environment, both outputs into one file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildSetup {
  std::string directory;
  std::vector<std::string> environment;
  std::string output_path;
};

// The child's pid, or -1 when it could not be started.
pid_t SpawnChild(const std::vector<std::string> &argv, const ChildSetup &setup);

// Waits for the child; its wait status, or -1 on error.
int ReapChild(pid_t pid);

struct TimedRun {
  bool exited_zero;
  double seconds;
};

// Starts the program and waits for its end, timing both on the wall clock.
TimedRun RunTimed(const std::vector<std::string> &argv, const ChildSetup &setup);
