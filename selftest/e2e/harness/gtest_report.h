// The verdicts of googletest's JSON report: which tests ran, the text of
// each of their failures, which were skipped, and the properties each test
// recorded.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct TestVerdict {
  std::string full_name;                          // suite.test
  bool ran = false;                               // status RUN (a skipped test too)
  bool skipped = false;                           // result SKIPPED
  std::vector<std::string> failures;              // messages without their file:line
  std::map<std::string, std::string> properties;  // RecordProperty's, by name
  bool passed() const { return ran && !skipped && failures.empty(); }
};

struct GtestReport {
  std::vector<TestVerdict> tests;  // in report order
  // The named test (suite.test); nullptr when the report does not list it.
  const TestVerdict *find(const std::string &full_name) const;
  std::vector<std::string> ran_names() const;
};

// Throws std::runtime_error when the text is not such a report.
GtestReport ReadGtestReport(const std::string &json_text);

}  // namespace e2e
