#include "nearest_option.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "googletest_options.h"
#include "run_options.h"

namespace {

// Below this share of matching characters a name is not taken for any
// option's.
constexpr double kLeastSimilarity = 0.6;
// Option names are shorter; a longer word is no mistyped option.
constexpr size_t kLongestName = 64;

std::string Name(std::string_view written) {
  written = written.substr(0, written.find('='));
  const size_t start = written.find_first_not_of("-/");
  std::string name(start == std::string_view::npos ? "" : written.substr(start));
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

// The characters of a and b that match: the longest common run, then the
// same on either side of it.
size_t MatchingCharacters(std::string_view a, std::string_view b) {
  size_t longest = 0;
  size_t at_a = 0;
  size_t at_b = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) {
      size_t run = 0;
      while (i + run < a.size() && j + run < b.size() && a[i + run] == b[j + run]) {
        ++run;
      }
      if (run > longest) {
        longest = run;
        at_a = i;
        at_b = j;
      }
    }
  }
  if (longest == 0) {
    return 0;
  }
  return longest + MatchingCharacters(a.substr(0, at_a), b.substr(0, at_b)) +
         MatchingCharacters(a.substr(at_a + longest), b.substr(at_b + longest));
}

double Similarity(std::string_view a, std::string_view b) {
  return 2.0 * static_cast<double>(MatchingCharacters(a, b)) /
         static_cast<double>(a.size() + b.size());
}

std::vector<std::string> AllOptions() {
  std::vector<std::string> options(std::begin(kRunOptions), std::end(kRunOptions));
  const std::vector<std::string> &googletest = GoogletestOptions();
  options.insert(options.end(), googletest.begin(), googletest.end());
  return options;
}

}  // namespace

std::optional<std::string> NearestOption(std::string_view argument) {
  const std::string name = Name(argument);
  if (name.empty() || name.size() > kLongestName) {
    return std::nullopt;
  }
  std::optional<std::string> nearest;
  double best = kLeastSimilarity;
  for (const std::string &option : AllOptions()) {
    const double similarity = Similarity(name, Name(option));
    if (similarity >= best && (!nearest || similarity > best)) {
      best = similarity;
      nearest = option;
    }
  }
  return nearest;
}
