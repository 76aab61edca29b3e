// The background output's memory bound on a bound of a few bytes, so that
// every branch of the ring shows: chunks below, at and over the bound, and
// the points where the ring wraps.
#include "evidence/bounded_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "case_name.h"

namespace {

// Renders the capture through a FILE, as WriteTo needs one, and returns the bytes it wrote.
// open_memstream allocates the buffer, which this function has to free.
std::string Written(const BoundedCapture &capture, const char *stream_name) {
  char *text = nullptr;
  std::size_t size = 0;
  std::FILE *log = open_memstream(&text, &size);
  capture.WriteTo(log, stream_name);
  // text and size are settled by the close; reading them earlier could miss bytes still buffered
  // in the stream.
  std::fclose(log);
  std::string written(text, size);
  std::free(text);
  return written;
}

// The marker that stands between head and tail, with a newline on both sides; rows add it only
// where bytes were dropped.
std::string LeftOut(std::size_t count) {
  return "\n[... " + std::to_string(count) + " bytes of standard output left out ...]\n";
}

struct CaptureCase : NamedCase {
  // Appended one by one in this order; where one chunk ends and the next begins is what the rows
  // vary.
  std::vector<std::string> chunks;
  std::string written;
};

class BoundedCaptureTest : public testing::TestWithParam<CaptureCase> {};

// The outcome depends on the joined bytes, not on their division: "abcdefgh" whole and "abcd" then
// "efgh" expect the same text.
TEST_P(BoundedCaptureTest, KeepsTheHeadAndTheLastBytesAndCountsTheRest) {
  BoundedCapture capture(4);
  for (const std::string &chunk : GetParam().chunks) {
    capture.Append(chunk.data(), chunk.size());
  }
  EXPECT_EQ(GetParam().written, Written(capture, "standard output"));
}

// With a bound of 4, the first 4 bytes and the last 4 are kept, so up to 8 come out whole. For
// "abcdefgh" then "ijklmn", 14 bytes went in: "abcd" and "klmn" stay, and 14 - 8 = 6 are counted
// as left out.
INSTANTIATE_TEST_SUITE_P(
    BoundOfFour, BoundedCaptureTest,
    testing::Values(
        CaptureCase{{"nothing"}, {}, ""}, CaptureCase{{"below_the_bound"}, {"ab"}, "ab"},
        CaptureCase{{"head_exactly"}, {"abcd"}, "abcd"},
        CaptureCase{{"head_and_part_of_the_tail"}, {"abcdef"}, "abcdef"},
        CaptureCase{{"head_and_full_tail"}, {"abcdefgh"}, "abcdefgh"},
        CaptureCase{{"one_byte_over"}, {"abcdefghi"}, "abcd" + LeftOut(1) + "fghi"},
        CaptureCase{{"chunk_at_the_bound_into_an_empty_tail"}, {"abcd", "efgh"}, "abcdefgh"},
        CaptureCase{{"chunk_at_the_bound_over_a_part_tail"},
                    {"abcd", "ef", "ghij"},
                    "abcd" + LeftOut(2) + "ghij"},
        CaptureCase{{"chunk_over_the_bound_into_an_empty_tail"},
                    {"abcd", "efghij"},
                    "abcd" + LeftOut(2) + "ghij"},
        CaptureCase{{"chunk_over_the_bound_over_a_full_tail"},
                    {"abcdefgh", "ijklmn"},
                    "abcd" + LeftOut(6) + "klmn"},
        CaptureCase{{"chunk_at_the_bound_over_a_wrapped_tail"},
                    {"abcdefgh", "ij", "klmn"},
                    "abcd" + LeftOut(6) + "klmn"},
        CaptureCase{{"small_chunk_after_one_over_the_bound"},
                    {"abcd", "efghij", "k"},
                    "abcd" + LeftOut(3) + "hijk"},
        CaptureCase{
            {"tail_fills_then_wraps"}, {"abcd", "efg", "hi", "jk"}, "abcd" + LeftOut(3) + "hijk"},
        CaptureCase{
            {"wrap_lands_on_the_start"}, {"abcdefgh", "ij", "kl"}, "abcd" + LeftOut(4) + "ijkl"},
        CaptureCase{{"byte_after_the_wrap_to_the_start"},
                    {"abcdefgh", "ij", "kl", "m"},
                    "abcd" + LeftOut(5) + "jklm"},
        CaptureCase{{"chunk_across_the_wrap_point"},
                    {"abcdefgh", "ij", "klm"},
                    "abcd" + LeftOut(5) + "jklm"}),
    CaseName());

// Of three bytes under a bound of 1, x is the head, z the tail and y the one left out.
TEST(BoundedCaptureWriting, NamesTheStreamInTheLeftOutLine) {
  BoundedCapture capture(1);
  capture.Append("xyz", 3);
  EXPECT_EQ("x\n[... 1 bytes of standard error left out ...]\nz",
            Written(capture, "standard error"));
}

// Parts longer than one write of the log come out whole and in order.
TEST(BoundedCaptureWriting, PartsLongerThanALogWriteStayInOrder) {
  constexpr std::size_t kPart = 5000;
  std::string output;
  for (std::size_t at = 0; at < 3 * kPart; ++at) {
    // The period 23 does not divide 5000, so the three parts start on different letters, a, j and
    // s, and a swapped or shifted part shows.
    output += static_cast<char>('a' + at % 23);
  }
  BoundedCapture capture(kPart);
  capture.Append(output.data(), output.size());
  const std::string expected = output.substr(0, kPart) +
                               "\n[... 5000 bytes of standard output left out ...]\n" +
                               output.substr(2 * kPart);
  EXPECT_EQ(expected, Written(capture, "standard output"));
}

}  // namespace
