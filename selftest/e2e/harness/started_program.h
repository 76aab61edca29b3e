// The program started without waiting for its end, for scenarios that act on
// it while it runs: its pid for signals (the wrapper and the launcher exec it
// in place), its console output in files or its standard output into a pipe
// that the scenario closes, and its end as waitpid reports it. The three
// interrupting signals start with their default action, whatever the test
// process inherited. A program still running when the object goes is killed
// and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

#include "program_child.h"

namespace e2e {

struct ProgramEnd {
  std::string how;  // "exit N", "signal N"; "still running" (then killed) or "not started"
  std::chrono::steady_clock::time_point at;
  std::string out;  // what reached the standard output file
  std::string err;
};

enum class StandardOutput {
  kFile,  // output_base + ".out"
  kPipe,  // read with FirstLineThenClose
};

class StartedProgram {
 public:
  // The standard error goes to output_base + ".err"; a start failure is a
  // test failure, and the object then has no program.
  StartedProgram(const ChildRequest &request, const std::string &output_base,
                 StandardOutput output = StandardOutput::kFile);
  ~StartedProgram();
  StartedProgram(const StartedProgram &) = delete;
  StartedProgram &operator=(const StartedProgram &) = delete;

  pid_t pid() const { return pid_; }

  // Sends the signal to the program's pid alone (not its group) and waits
  // until it is no longer pending, so that a second signal is counted as
  // one; returns when it was sent.
  std::chrono::steady_clock::time_point Signal(int signal_number) const;

  // Waits until the standard output file holds text.
  bool Printed(const std::string &text) const;

  // With StandardOutput::kPipe: reads up to the first newline, then closes
  // the pipe, so that every later write of the program fails. The line
  // without its newline.
  std::string FirstLineThenClose();

  // Waits for the end, at most the request's deadline from the start.
  ProgramEnd Wait();

 private:
  pid_t pid_ = -1;
  int output_pipe_ = -1;
  std::chrono::steady_clock::time_point give_up_at_;
  std::string out_path_;
  std::string err_path_;
};

}  // namespace e2e
