// Case-insensitive search for several keywords at once: text is folded to
// lower case first, then searched for all keywords in one pass.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Sixteen bytes handled as one value (a GCC and Clang vector extension).
using Bytes16 = unsigned char __attribute__((vector_size(16)));

// The "C" locale's tolower (A to Z only) over size bytes.
void FoldToLowerCase(const char *from, size_t size, char *to);

class KeywordSearch {
 public:
  // The keywords must outlive the search.
  explicit KeywordSearch(const std::vector<std::string_view> &keywords);

  // Offset of the earliest place in folded where any keyword starts, or npos.
  size_t EarliestIn(std::string_view folded) const;

 private:
  // A keyword's first and last byte, repeated across sixteen bytes.
  struct Probe {
    Bytes16 first;
    Bytes16 last;
    size_t last_offset;
  };

  Bytes16 Candidates(const char *chunk) const;
  size_t FirstMarkedHit(std::string_view folded, size_t chunk, Bytes16 marks) const;
  size_t FirstHitFrom(std::string_view folded, size_t from) const;
  bool KeywordAt(std::string_view folded, size_t at) const;

  std::vector<std::string_view> keywords_;  // the non-empty ones
  std::vector<Probe> probes_;
  size_t longest_ = 0;
  bool has_empty_ = false;
};
