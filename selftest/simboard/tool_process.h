// Runs the board tools from the run directory as a test needs them: to
// completion with both outputs captured, or in the background with its
// outputs in files. Nothing outlives the test: a background tool still
// running at the end is terminated (killed if it ignores that) and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace simboard_test {

struct ToolRun {
  int exit_code = -1;  // -1 when a signal ended the tool
  int signal = 0;      // the signal that ended it, else 0
  std::string out;
  std::string err;
};

std::string ToolPath(const std::string &name);
std::string ProfilePath(const std::string &name);  // in the run directory

// fault: the SIMBOARD_FAULT value, empty for none.
ToolRun RunTool(const std::string &name, const std::vector<std::string> &args,
                const std::string &fault = "");

// A tool whose stdout and stderr are pipes read by this process, for
// watching who still holds them open once the tool itself has ended.
class PipedTool {
 public:
  PipedTool(const std::string &name, const std::vector<std::string> &args,
            const std::string &fault = "");
  ~PipedTool();
  PipedTool(const PipedTool &) = delete;
  PipedTool &operator=(const PipedTool &) = delete;

  // Waits for the tool's own end, not for the end of its output.
  void WaitForExit();
  // True while some process still holds the write end of either pipe.
  bool OutputHeldOpen() const;
  // This process's ends of the two pipes.
  int StdoutReadEnd() const { return out_fd_; }
  int StderrReadEnd() const { return err_fd_; }
  // Reads both pipes to their end (killing the tool past a limit) and
  // waits for the tool.
  ToolRun Finish();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

class BackgroundTool {
 public:
  // Standard output and error go to files named after output_base.
  BackgroundTool(const std::string &name, const std::vector<std::string> &args,
                 const std::string &output_base, const std::string &fault = "");
  ~BackgroundTool();
  BackgroundTool(const BackgroundTool &) = delete;
  BackgroundTool &operator=(const BackgroundTool &) = delete;

  bool Running();
  bool EndedWithin(std::chrono::milliseconds limit);
  // True once its standard output holds text.
  bool PrintedWithin(const std::string &text, std::chrono::milliseconds limit) const;
  void Send(int signal_number) const;
  // SIGTERM, then SIGKILL if it has not ended after kill_after.
  ToolRun Stop(std::chrono::milliseconds kill_after = std::chrono::seconds(5));
  // Waits for the end and collects what the tool wrote.
  ToolRun Result();

 private:
  void Reap(int wait_flags);

  pid_t pid_ = -1;
  std::string out_path_;
  std::string err_path_;
  int status_ = 0;
  bool reaped_ = false;
};

}  // namespace simboard_test
