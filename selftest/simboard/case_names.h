// Names parameterised cases after their `name` field, so a failing case
// reads as what it tries.
#ifndef SELFTEST_SIMBOARD_CASE_NAMES_H
#define SELFTEST_SIMBOARD_CASE_NAMES_H

#include <gtest/gtest.h>

#include <string>

namespace simboard_test {

template <typename Case>
std::string case_name(const testing::TestParamInfo<Case>& tried) {
  return tried.param.name;
}

}  // namespace simboard_test

#endif
