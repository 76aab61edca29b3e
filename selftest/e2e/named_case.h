// A row of a scenario table with its name: the name is the test's suffix
// and what googletest prints for the row.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace e2e {

struct NamedCase {
  const char *name;
  friend std::ostream &operator<<(std::ostream &out, const NamedCase &row) {
    return out << row.name;
  }
};

struct CaseName {
  template <typename Row>
  std::string operator()(const testing::TestParamInfo<Row> &row) const {
    return row.param.name;
  }
};

}  // namespace e2e
