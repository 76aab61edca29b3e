#include "run_log_note.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

const char *RecordedRunLog(const testing::TestResult &result) {
  for (int i = 0; i < result.test_property_count(); ++i) {
    const testing::TestProperty &property = result.GetTestProperty(i);
    if (std::strcmp(property.key(), "run_log") == 0) {
      return property.value();
    }
  }
  return nullptr;
}

// After googletest's printer, which comes first in the list: the line
// follows the failure's own text. The test is kept from its start, as
// googletest holds its own lock while it reports a failure.
class RunLogAfterFailure : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo &test) override {
    test_ = &test;
    named_ = false;
  }

  void OnTestEnd(const testing::TestInfo &) override { test_ = nullptr; }

  void OnTestPartResult(const testing::TestPartResult &part) override {
    if (named_ || !part.failed() || test_ == nullptr) {
      return;
    }
    if (const char *path = RecordedRunLog(*test_->result())) {
      std::printf("Run log of this test: %s\n", path);
      std::fflush(stdout);
      named_ = true;
    }
  }

  const testing::TestInfo *test_ = nullptr;
  bool named_ = false;
};

}  // namespace

void NameTheRunLogAfterTheFirstFailure() {
  testing::UnitTest::GetInstance()->listeners().Append(new RunLogAfterFailure);
}
