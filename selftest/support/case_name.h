// Rows of googletest parameter tables, shown by their name: in test names
// (CaseName as the name generator) and in failure messages (NamedCase).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// A row that carries its name; derive a table's row from it.
struct NamedCase {
  const char *name;

  friend std::ostream &operator<<(std::ostream &os, const NamedCase &row) { return os << row.name; }
};

// Names each case of a parameter table after its field "name".
struct CaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case> &param) const {
    return param.param.name;
  }
};
