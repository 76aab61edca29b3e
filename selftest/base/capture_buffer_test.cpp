// The tool's output buffer: every byte in order, NULs included, across the
// growth of the buffer.
#include "evidence/capture_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"

namespace {

// Distinct bytes, NUL among them, so a misplaced copy shows.
std::string Pattern(std::size_t size, std::size_t seed) {
  std::string bytes;
  for (std::size_t at = 0; at < size; ++at) {
    // 251 does not divide 64 KiB: bytes displaced by that much differ by 65536 % 251 = 25 and
    // cannot match.
    bytes += static_cast<char>((seed + at) % 251);
  }
  return bytes;
}

struct GrowthCase : NamedCase {
  std::vector<std::size_t> sizes;
};

class CaptureBufferTest : public testing::TestWithParam<GrowthCase> {};

TEST_P(CaptureBufferTest, HoldsEveryChunkInOrder) {
  CaptureBuffer buffer;
  buffer.Begin();
  std::string expected;
  for (std::size_t size : GetParam().sizes) {
    // The seed depends on what came before: after a first chunk of 3 bytes the next starts at 3 *
    // 7 + 1 = 22, not at 4, so a chunk boundary is visible in the data.
    const std::string chunk = Pattern(size, expected.size() * 7 + 1);
    buffer.Append(chunk.data(), chunk.size());
    expected += chunk;
  }
  EXPECT_EQ(expected, buffer.view());
  EXPECT_FALSE(buffer.incomplete());
}

// Rows are set around this size, ending at it, one byte past it or several times over; it has to
// follow the buffer's own first capacity to keep them on that edge.
constexpr std::size_t kFirstCapacity = 64 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Chunks, CaptureBufferTest,
    testing::Values(GrowthCase{{"nothing"}, {}}, GrowthCase{{"empty_chunks"}, {0, 0}},
                    GrowthCase{{"a_few_bytes"}, {3, 1, 5}},
                    GrowthCase{{"fills_the_first_capacity"}, {kFirstCapacity}},
                    GrowthCase{{"one_byte_past_the_first_capacity"}, {kFirstCapacity, 1}},
                    GrowthCase{{"grows_from_one_short"}, {kFirstCapacity - 1, 2}},
                    GrowthCase{{"one_chunk_of_several_doublings"}, {5 * kFirstCapacity + 3}},
                    GrowthCase{{"many_growths"}, {1, 3 * kFirstCapacity, kFirstCapacity, 7}}),
    CaseName());

// Before Begin the null data pointer says there is no output at all; afterwards an output of no
// bytes is still non-null.
TEST(CaptureBufferBegin, MakesAnEmptyOutputExist) {
  CaptureBuffer buffer;
  EXPECT_EQ(nullptr, buffer.data());
  buffer.Begin();
  EXPECT_NE(nullptr, buffer.data());
  EXPECT_TRUE(buffer.view().empty());
}

}  // namespace
