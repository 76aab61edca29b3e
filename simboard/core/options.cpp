/*
 * Turns argv into stored values and flags in one pass, then checks that each option taking a value
 * was present. Parse matches the words against the caller's rules and throws at the first
 * mismatch. Values stay text until Number converts them, so a malformed number surfaces only when
 * it is asked for.
 */
#include "core/options.h"

#include <cctype>
#include <limits>

#include "core/error.h"
#include "core/numbers.h"

namespace simboard {

namespace {

const OptionRule *FindRule(std::initializer_list<OptionRule> rules, const std::string &word) {
  if (word.size() != 2 || word[0] != '-') {
    return nullptr;
  }
  for (const OptionRule &rule : rules) {
    if (rule.letter == word[1]) {
      return &rule;
    }
  }
  return nullptr;
}

// A following word that is itself an option means the value was left out;
// a negative number is still a value.
bool LooksLikeOption(const char *word) {
  // "-5" passes as a value, while a lone "-" counts as an option, since word[1] is then the
  // terminating null.
  return word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1]));
}

std::string OptionName(char letter) { return std::string("-") + letter; }

}  // namespace

Options Options::Parse(int argc, const char *const *argv, std::initializer_list<OptionRule> rules) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    const OptionRule *rule = FindRule(rules, word);
    if (!rule && word.size() > 1 && word[0] == '-') {
      throw UsageError("unknown option '" + word + "'");
    }
    if (!rule) {
      throw UsageError("unexpected argument '" + word + "'");
    }
    if (options.values_.count(rule->letter) || options.flags_.count(rule->letter)) {
      throw UsageError("option " + word + " given twice");
    }
    if (!rule->takes_value) {
      options.flags_.insert(rule->letter);
      continue;
    }
    if (i + 1 == argc || LooksLikeOption(argv[i + 1])) {
      throw UsageError("option " + word + " needs a value");
    }
    // Steps over the value as well, so that in "-u 3" the loop does not go on to test the 3 as an
    // option.
    options.values_[rule->letter] = argv[++i];
  }
  for (const OptionRule &rule : rules) {
    if (rule.takes_value && !options.values_.count(rule.letter)) {
      throw UsageError("option " + OptionName(rule.letter) + " is required");
    }
  }
  return options;
}

long long Options::Number(char letter, long long min, long long max) const {
  // Value throws std::out_of_range, not UsageError, for a letter that Parse stored no value for.
  const std::string &text = Value(letter);
  std::optional<long long> parsed = ParseIntegerIn(text, min, max);
  if (!parsed) {
    throw UsageError("option " + OptionName(letter) + " takes a whole number from " +
                     std::to_string(min) + " to " + std::to_string(max) + ", got '" + text + "'");
  }
  return *parsed;
}

std::int32_t Options::Unit() const {
  // The upper limit keeps the narrowing cast lossless.
  return static_cast<std::int32_t>(Number('u', 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace simboard
