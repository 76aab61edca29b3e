// The vectors exec and posix_spawn take: a pointer to each string's
// characters, then a null pointer. Valid while the strings are.
#pragma once

#include <string>
#include <vector>

inline std::vector<char *> NullTerminated(const std::vector<std::string> &texts) {
  std::vector<char *> pointers;
  for (const std::string &text : texts) {
    pointers.push_back(const_cast<char *>(text.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}
