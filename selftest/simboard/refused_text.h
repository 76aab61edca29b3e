// Table cases for parsers that must refuse a text, and the check that the
// refusal names the problem.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.h"
#include "core/error.h"

namespace simboard_test {

struct RefusedText : NamedCase {
  std::string text;
  const char *reason;  // part of the error message
};

template <typename Parse>
void ExpectRefused(Parse &&parse, const RefusedText &tried) {
  try {
    parse(tried.text);
    ADD_FAILURE() << "accepted: " << tried.text;
  } catch (const simboard::ToolError &failure) {
    EXPECT_THAT(failure.what(), testing::HasSubstr(tried.reason));
  }
}

}  // namespace simboard_test
