// Scenarios that run the first test alone, with faults: its run, its only
// log, and the checks of a first test that passed.
#pragma once

#include <string>

#include "scenario.h"

namespace e2e {

class FirstTestScenario : public Scenario {
 protected:
  Outcome RunFirstTest(const std::string &fault);

  // The first test's only log, checked for its set-up lines.
  RunLogFile OnlyLog() const;

  void ExpectPassingFirstTest(const Outcome &outcome, const RunLogFile &log);

  // A plain run after the scenario's passes: it left nothing in the way.
  void ExpectNextRunPasses();
};

}  // namespace e2e
