// The faults SIMBOARD_FAULT asks of the running program, and the ones that
// happen at start-up, before the program looks at its arguments.
#ifndef SIMBOARD_CORE_FAULT_PLAN_H
#define SIMBOARD_CORE_FAULT_PLAN_H

#include <string>
#include <vector>

#include "core/fault_items.h"

namespace simboard {

class FaultPlan {
 public:
  // Parses the whole variable, so a malformed item fails every program.
  static FaultPlan from_environment(const std::string& program);
  FaultPlan(const std::vector<Fault>& faults, const std::string& program);

  bool has(FaultAction action) const;

  // ignore-term first; then, in the order given, the printed lines and spew,
  // exit, signal and hang (the last three never return).
  void run_start_up_actions() const;

 private:
  std::vector<Fault> faults_;
};

// Exactly `bytes` bytes of keyword-free text lines.
std::string spew_text(std::size_t bytes);

}  // namespace simboard

#endif
