// The faults SIMBOARD_FAULT asks of the running program, and the ones that
// happen at start-up, before the program looks at its arguments.
#pragma once

#include <string>
#include <vector>

#include "core/fault_items.h"
#include "core/state_dir.h"

namespace simboard {

class FaultPlan {
 public:
  // Parses the whole variable, so a malformed item fails every program.
  static FaultPlan FromEnvironment(const std::string &program);
  FaultPlan(const std::vector<Fault> &faults, const std::string &program);

  bool Has(FaultAction action) const;
  // The first fault of that action, or nullptr.
  const Fault *Find(FaultAction action) const;

  // ignore-term first; then, in the order given, the printed lines and spew,
  // the processes left behind (a daemon's pid goes into the state directory's
  // daemon.pid), exit, signal and hang (the last three never return).
  void RunStartUpActions(const StateDir &state) const;

 private:
  std::vector<Fault> faults_;
};

constexpr const char kDaemonPidFileName[] = "daemon.pid";

// Writes what stdout still buffers, then dies by the signal with its default
// action and without a core dump.
[[noreturn]] void DieBySignal(int signal_number);

// Exactly `bytes` bytes of keyword-free text lines.
std::string SpewText(std::size_t bytes);

}  // namespace simboard
