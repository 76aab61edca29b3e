// Runs the program to completion as a child, in a given working directory,
// with some environment variables replaced, both outputs captured. It runs
// behind private_run_lock, so that scenarios running at once never see each
// other's board-pair locks in /run/lock.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

struct ChildRun {
  int status = -1;  // exit status, 128 + signal, or a negative process-library code
  std::string out;
  std::string err;
};

// private_run_lock's options: none for a fresh private /run/lock.
std::vector<std::string> SharedRunLock(const std::string &dir);  // dir as /run/lock
std::vector<std::string> HiddenRunLock();                        // no /run/lock

// ChildRequest::inside for running the program as another user (needs root).
std::vector<std::string> AsUser(uid_t uid);

struct ChildRequest {
  std::vector<std::string> argv;      // argv[0] is the program's path
  std::vector<std::string> run_lock;  // private_run_lock's options
  // Runs the launcher and execs it in place (pid and end stay the
  // program's): e.g. nohup, or sh -c '...; exec "$@"' sh.
  std::vector<std::string> wrapper;
  // Runs inside the launcher and execs the program in place: e.g. setpriv,
  // or a mount that only the run's namespace sees.
  std::vector<std::string> inside;
  std::string working_directory;
  std::vector<std::string> environment;  // NAME=VALUE, replacing inherited ones
  int deadline_ms = 100000;              // then terminated, and killed 3 s later
};

// The argv that runs request.argv behind `inside`, behind private_run_lock,
// behind the wrapper.
std::vector<std::string> LaunchedArgv(const ChildRequest &request);

ChildRun RunChild(const ChildRequest &request);

}  // namespace e2e
