// A program run by a test: its stdin a pipe the test holds open until it
// finishes the program, its stdout and stderr in files. A program still
// running when the object goes is killed and reaped.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct Ended {
  int exit_code = -1;  // -1 when a signal ended it
  int signal = 0;      // the signal that ended it, else 0
  std::string out;
  std::string err;
};

class LaunchedProgram {
 public:
  // output_base: the outputs go to output_base.out and output_base.err.
  LaunchedProgram(const std::vector<std::string> &argv, const std::string &output_base);
  ~LaunchedProgram();
  LaunchedProgram(const LaunchedProgram &) = delete;
  LaunchedProgram &operator=(const LaunchedProgram &) = delete;

  pid_t pid() const { return pid_; }

  // Waits up to 10 s for text on its stdout.
  bool Printed(const std::string &text) const;

  // Closes its stdin, waits for its end and reads what it wrote.
  Ended Finish();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string out_path_;
  std::string err_path_;
};

// Runs argv to its end with an empty stdin.
Ended RunToEnd(const std::vector<std::string> &argv, const std::string &output_base);
