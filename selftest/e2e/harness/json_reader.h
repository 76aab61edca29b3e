// Just enough JSON to read googletest's report: a value tree, parsed whole.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct JsonValue {
  enum class Kind { null, boolean, number, string, array, object };

  Kind kind = Kind::null;
  std::string text;               // a string's value, or a literal as written
  std::vector<JsonValue> items;   // an array's elements, an object's values
  std::vector<std::string> keys;  // an object's keys, parallel to items

  // The member named key of an object; nullptr when there is none.
  const JsonValue *member(const std::string &key) const;
};

// Throws std::runtime_error naming the offset of the first malformed byte.
JsonValue ParseJson(const std::string &text);

}  // namespace e2e
