/*
 * Reads "key = value" text into a map and hands out entries as text or as range-checked numbers.
 * Parse checks the format line by line, whereas a missing key or a bad number shows only when Text
 * or Number asks for it. Entries keep their line number so that such late errors can still point
 * at the line.
 */
#include "core/key_values.h"

#include <cctype>

#include "core/error.h"
#include "core/numbers.h"
#include "core/text_lines.h"

namespace simboard {

namespace {

bool IsKey(std::string_view key) {
  if (key.empty()) {
    return false;
  }
  for (char c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
      return false;
    }
  }
  return true;
}

}  // namespace

KeyValues KeyValues::Parse(std::string_view text, const std::string &source) {
  KeyValues values(source);
  ForEachLine(text, [&](std::string_view line, int line_number) {
    values.AddLine(WithoutComment(line), line_number);
  });
  return values;
}

void KeyValues::AddLine(std::string_view line, int line_number) {
  line = Trimmed(line);
  if (line.empty()) {
    return;
  }
  std::string where = source_ + ":" + std::to_string(line_number) + ": ";
  // Only the first '=' separates, so "a = b=c" gives key "a" and value "b=c".
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    throw ToolError(where + "expected 'key = value'");
  }
  std::string key(Trimmed(line.substr(0, equals)));
  std::string value(Trimmed(line.substr(equals + 1)));
  if (!IsKey(key)) {
    throw ToolError(where + "bad key '" + key + "'");
  }
  if (value.empty()) {
    throw ToolError(where + "no value for " + key);
  }
  // emplace leaves an existing entry alone and reports that, so a repeated key is an error and
  // never an override.
  if (!entries_.emplace(key, Entry{value, line_number}).second) {
    throw ToolError(where + key + " given twice");
  }
}

const KeyValues::Entry &KeyValues::EntryFor(const std::string &key) const {
  auto found = entries_.find(key);
  if (found == entries_.end()) {
    throw ToolError(source_ + ": " + key + " is missing");
  }
  return found->second;
}

// The reference leads into entries_ and is valid only as long as this object.
const std::string &KeyValues::Text(const std::string &key) const { return EntryFor(key).value; }

unsigned KeyValues::Number(const std::string &key, unsigned min, unsigned max) const {
  const Entry &found = EntryFor(key);
  std::optional<long long> value = ParseIntegerIn(found.value, min, max);
  if (!value) {
    throw ToolError(source_ + ":" + std::to_string(found.line) + ": " + key +
                    " must be a whole number from " + std::to_string(min) + " to " +
                    std::to_string(max) + ", got '" + found.value + "'");
  }
  // The value lies between two unsigned bounds, so the cast loses nothing.
  return static_cast<unsigned>(*value);
}

}  // namespace simboard
