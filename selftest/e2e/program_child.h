// Runs one program to completion as a child, in a given working directory,
// with some environment variables replaced, both outputs captured.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct ChildRun {
  int status = -1;  // exit status, 128 + signal, or a negative process-library code
  std::string out;
  std::string err;
};

struct ChildRequest {
  std::vector<std::string> argv;         // argv[0] is the program's path
  std::string working_directory;
  std::vector<std::string> environment;  // NAME=VALUE, replacing inherited ones
  int deadline_ms = 100000;              // then terminated, and killed 3 s later
};

ChildRun RunChild(const ChildRequest &request);

}  // namespace e2e
