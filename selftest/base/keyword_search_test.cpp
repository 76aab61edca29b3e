// The folding and the one-pass keyword search, at every place where the
// sixteen-byte chunks and the byte-wise tail meet.
#include "evidence/keyword_search.h"
#include "failure_keywords.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Compares the folding with std::tolower byte by byte, then asks one search object for the
// earliest keyword in texts built to move the match about. The searches use the program's own
// keyword list, except where an empty keyword or an empty list is the point. A miss is reported as
// npos, a hit as the offset of its first byte.
const std::vector<std::string> kKeywordTexts = FailureKeywords();
// These views point into kKeywordTexts, which must therefore be defined above and never change.
const std::vector<std::string_view> kKeywords(kKeywordTexts.begin(), kKeywordTexts.end());

TEST(FoldToLowerCaseTest, MatchesTheCLocalesTolowerForEveryByteAndLength) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) {
    every_byte += static_cast<char>(byte);
  }
  // Lengths run 0, 7, 14 up to 252. As 7 and 16 share no factor, they leave every possible
  // remainder after sixteen-byte chunks.
  for (size_t size = 0; size <= every_byte.size(); size += 7) {
    const std::string text = every_byte.substr(every_byte.size() - size);
    std::string folded(text.size(), '\0');

    FoldToLowerCase(text.data(), text.size(), folded.data());

    for (size_t i = 0; i < text.size(); ++i) {
      // The casts keep bytes from 128 up non-negative; std::tolower is undefined for other
      // negative values than EOF.
      ASSERT_EQ(std::tolower(static_cast<unsigned char>(text[i])),
                static_cast<unsigned char>(folded[i]))
          << "byte " << static_cast<int>(static_cast<unsigned char>(text[i]));
    }
  }
}

TEST(KeywordSearchTest, FindsEachKeywordAtEveryOffsetBeforeAnyTail) {
  const KeywordSearch search(kKeywords);
  for (std::string_view keyword : kKeywords) {
    for (size_t offset = 0; offset < 40; ++offset) {
      for (size_t tail = 0; tail < 20; ++tail) {
        const std::string text =
            std::string(offset, '.') + std::string(keyword) + std::string(tail, '.');
        ASSERT_EQ(offset, search.EarliestIn(text)) << text;
      }
    }
  }
}

TEST(KeywordSearchTest, EarliestStartWinsOverListOrder) {
  const KeywordSearch search(kKeywords);

  // "not found" starts at 3 and "error" at 13, so the later-listed keyword wins.
  EXPECT_EQ(3u, search.EarliestIn("...not found error"));
  EXPECT_EQ(20u, search.EarliestIn(std::string(20, '.') + "warn fail"));
}

TEST(KeywordSearchTest, FirstAndLastBytesInPlaceAreNotEnough) {
  const KeywordSearch search(kKeywords);

  // The first seven words have a keyword's length and its outer letters only. The rest fall short
  // at the end, and the text stops one byte before "not found" would be complete.
  EXPECT_EQ(std::string_view::npos,
            search.EarliestIn("exxxr wxxn fxxl uxxxxe ixxxxxd nxxxxxh nxxxxxxxd "
                              "erro warm fai unabl invali no suc not foun"));
}

TEST(KeywordSearchTest, EmptyKeywordIsEverywhereNoKeywordNowhere) {
  EXPECT_EQ(0u, KeywordSearch({"error", ""}).EarliestIn("anything"));
  EXPECT_EQ(std::string_view::npos, KeywordSearch({}).EarliestIn("error"));
}

}  // namespace
