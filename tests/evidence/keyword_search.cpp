// Ordinary output holds the keywords' first letters everywhere, so a search
// per keyword (memmem) reads the text seven times and stops often. Here each
// pass over sixteen bytes marks only the places where some keyword's first
// and last byte both sit, and only those few are compared in full.
#include "evidence/keyword_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

Bytes16 Splat(unsigned char byte) {
  Bytes16 bytes = {};
  return bytes + byte;
}

Bytes16 Load(const char *at) {
  Bytes16 bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

bool AnyMarked(Bytes16 marks) {
  uint64_t halves[2];
  std::memcpy(halves, &marks, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace

void FoldToLowerCase(const char *from, size_t size, char *to) {
  const Bytes16 a = Splat('A');
  const Bytes16 letters = Splat(26);
  const Bytes16 case_bit = Splat('a' - 'A');
  size_t i = 0;
  for (; i + sizeof(Bytes16) <= size; i += sizeof(Bytes16)) {
    Bytes16 bytes = Load(from + i);
    bytes |= reinterpret_cast<Bytes16>(bytes - a < letters) & case_bit;
    std::memcpy(to + i, &bytes, sizeof bytes);
  }
  for (; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(from[i]);
    const bool upper = byte >= 'A' && byte <= 'Z';
    to[i] = static_cast<char>(upper ? byte + ('a' - 'A') : byte);
  }
}

KeywordSearch::KeywordSearch(const std::vector<std::string_view> &keywords) {
  for (std::string_view keyword : keywords) {
    if (keyword.empty()) {
      has_empty_ = true;
      continue;
    }
    keywords_.push_back(keyword);
    probes_.push_back({Splat(static_cast<unsigned char>(keyword.front())),
                       Splat(static_cast<unsigned char>(keyword.back())), keyword.size() - 1});
    longest_ = std::max(longest_, keyword.size());
  }
}

size_t KeywordSearch::EarliestIn(std::string_view folded) const {
  if (has_empty_) {
    return 0;
  }
  if (probes_.empty()) {
    return std::string_view::npos;
  }
  // Sixteen starts at a time while the longest keyword still fits behind.
  size_t at = 0;
  for (; at + sizeof(Bytes16) + longest_ - 1 <= folded.size(); at += sizeof(Bytes16)) {
    const Bytes16 marks = Candidates(folded.data() + at);
    if (AnyMarked(marks)) {
      const size_t hit = FirstMarkedHit(folded, at, marks);
      if (hit != std::string_view::npos) {
        return hit;
      }
    }
  }
  return FirstHitFrom(folded, at);
}

Bytes16 KeywordSearch::Candidates(const char *chunk) const {
  const Bytes16 starts = Load(chunk);
  Bytes16 candidates = {};
  for (const Probe &probe : probes_) {
    const Bytes16 ends = Load(chunk + probe.last_offset);
    candidates |= reinterpret_cast<Bytes16>((starts == probe.first) & (ends == probe.last));
  }
  return candidates;
}

// Marks are 0x00 or 0xff bytes; their top bits, read as two little-endian
// words, give the marked offsets in order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "marks are read as little-endian words");

size_t KeywordSearch::FirstMarkedHit(std::string_view folded, size_t chunk, Bytes16 marks) const {
  uint64_t halves[2];
  std::memcpy(halves, &marks, sizeof halves);
  for (size_t half = 0; half < 2; ++half) {
    for (uint64_t bits = halves[half] & 0x8080808080808080u; bits != 0; bits &= bits - 1) {
      const size_t at = chunk + half * 8 + static_cast<size_t>(__builtin_ctzll(bits)) / 8;
      if (KeywordAt(folded, at)) {
        return at;
      }
    }
  }
  return std::string_view::npos;
}

size_t KeywordSearch::FirstHitFrom(std::string_view folded, size_t from) const {
  for (size_t at = from; at < folded.size(); ++at) {
    if (KeywordAt(folded, at)) {
      return at;
    }
  }
  return std::string_view::npos;
}

bool KeywordSearch::KeywordAt(std::string_view folded, size_t at) const {
  return std::any_of(keywords_.begin(), keywords_.end(), [&](std::string_view keyword) {
    return folded[at] == keyword.front() && folded.substr(at, keyword.size()) == keyword;
  });
}
