/*
 * Turns googletest's JSON text into a flat list of verdicts. ParseJson() builds the tree,
 * ReadGtestReport() walks its suites and their tests, and ReadVerdict() copies what it needs from
 * each test. Members that a verdict cannot do without go through Required(), which throws;
 * optional ones are looked up with member() and may be absent.
 */
#include "gtest_report.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "json_reader.h"

namespace e2e {

namespace {

// The reference points into the object passed in, so that object must outlive it.
const JsonValue &Required(const JsonValue &object, const std::string &key) {
  const JsonValue *value = object.member(key);
  if (value == nullptr) {
    throw std::runtime_error("report: no \"" + key + "\"");
  }
  return *value;
}

// Each failure is written as "file:line\n" followed by the message.
std::string WithoutLocation(const std::string &failure) {
  const size_t newline = failure.find('\n');
  // A failure without a newline becomes an empty message rather than being dropped, so the test
  // still counts as failed.
  return newline == std::string::npos ? std::string() : failure.substr(newline + 1);
}

// googletest's own members of a test; every other one is a property.
bool IsGtestMember(const std::string &key) {
  static const char *const kMembers[] = {"name",      "file", "line",      "status",  "result",
                                         "timestamp", "time", "classname", "failures"};
  return std::find(std::begin(kMembers), std::end(kMembers), key) != std::end(kMembers);
}

TestVerdict ReadVerdict(const std::string &suite, const JsonValue &test) {
  TestVerdict verdict;
  verdict.full_name = suite + "." + Required(test, "name").text;
  verdict.ran = Required(test, "status").text == "RUN";
  const JsonValue *result = test.member("result");
  verdict.skipped = result != nullptr && result->text == "SKIPPED";
  // In an object, keys[i] names items[i]. A property named like one of googletest's own members
  // would not be collected.
  for (size_t i = 0; i < test.keys.size(); ++i) {
    if (!IsGtestMember(test.keys[i])) {
      verdict.properties[test.keys[i]] = test.items[i].text;
    }
  }
  // A test without failures may lack this member, which leaves the list empty.
  if (const JsonValue *failures = test.member("failures")) {
    for (const JsonValue &failure : failures->items) {
      verdict.failures.push_back(WithoutLocation(Required(failure, "failure").text));
    }
  }
  return verdict;
}

}  // namespace

// The pointer goes into tests and is invalid once the report is gone or its vector reallocates.
const TestVerdict *GtestReport::find(const std::string &full_name) const {
  for (const TestVerdict &test : tests) {
    if (test.full_name == full_name) {
      return &test;
    }
  }
  return nullptr;
}

std::vector<std::string> GtestReport::ran_names() const {
  std::vector<std::string> names;
  for (const TestVerdict &test : tests) {
    if (test.ran) {
      names.push_back(test.full_name);
    }
  }
  return names;
}

GtestReport ReadGtestReport(const std::string &json_text) {
  const JsonValue document = ParseJson(json_text);
  GtestReport report;
  for (const JsonValue &suite : Required(document, "testsuites").items) {
    // Refers into document, which stays alive until the function returns.
    const std::string &suite_name = Required(suite, "name").text;
    for (const JsonValue &test : Required(suite, "testsuite").items) {
      report.tests.push_back(ReadVerdict(suite_name, test));
    }
  }
  return report;
}

}  // namespace e2e
