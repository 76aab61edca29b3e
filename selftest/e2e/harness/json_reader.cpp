/*
 * Parses a whole JSON text into a tree of JsonValue by recursive descent. Value() looks at the
 * next byte and picks the method for that kind, and Object() and Array() call Value() again for
 * their contents. All of them share one position, at_, which only moves forward. Errors leave
 * through Fail() as an exception, so no partial tree is returned.
 */
#include "json_reader.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace e2e {

namespace {

// Keeps a reference to the text, which must outlive the parser, and serves for one document, as
// at_ is not reset.
class JsonParser {
 public:
  explicit JsonParser(const std::string &text) : text_(text) {}

  JsonValue Document() {
    JsonValue value = Value();
    SkipBlanks();
    // A second value or stray bytes after the first value are an error, not ignored.
    if (at_ != text_.size()) {
      Fail("text after the document");
    }
    return value;
  }

 private:
  JsonValue Value() {
    SkipBlanks();
    switch (Peek()) {
      case '{':
        return Object();
      case '[':
        return Array();
      case '"':
        return Text(String());
      default:
        return Literal();
    }
  }

  JsonValue Object() {
    JsonValue object;
    object.kind = JsonValue::Kind::object;
    Expect('{');
    if (Next('}')) {
      return object;
    }
    // The empty object was handled above, so a member must follow here and after each comma: a
    // trailing comma as in {"a":1,} fails when String() expects a quote.
    do {
      SkipBlanks();
      // A key and its value are added in step, so equal indexes belong together; repeated keys are
      // kept.
      object.keys.push_back(String());
      SkipBlanks();
      Expect(':');
      object.items.push_back(Value());
      SkipBlanks();
    } while (Next(','));
    Expect('}');
    return object;
  }

  JsonValue Array() {
    JsonValue array;
    array.kind = JsonValue::Kind::array;
    Expect('[');
    if (Next(']')) {
      return array;
    }
    do {
      array.items.push_back(Value());
      SkipBlanks();
    } while (Next(','));
    Expect(']');
    return array;
  }

  static JsonValue Text(std::string value) {
    JsonValue text;
    text.kind = JsonValue::Kind::string;
    text.text = std::move(value);
    return text;
  }

  // Numbers, true, false and null, kept as written.
  JsonValue Literal() {
    const size_t start = at_;
    // Takes the longest run of literal bytes first and classifies it afterwards, so "nullx" fails
    // as a whole instead of leaving an "x" behind.
    while (at_ < text_.size() && IsLiteralByte(text_[at_])) {
      ++at_;
    }
    JsonValue literal;
    literal.text = text_.substr(start, at_ - start);
    if (literal.text == "true" || literal.text == "false") {
      literal.kind = JsonValue::Kind::boolean;
    } else if (literal.text == "null") {
      literal.kind = JsonValue::Kind::null;
    } else if (!literal.text.empty() && IsNumberStart(literal.text[0])) {
      // The first byte alone decides that this is a number; the text is not converted or checked
      // further.
      literal.kind = JsonValue::Kind::number;
    } else {
      Fail("not a value");
    }
    return literal;
  }

  std::string String() {
    Expect('"');
    std::string value;
    // Peek() throws at the end of the text, which is what stops an unterminated string.
    while (Peek() != '"') {
      const char byte = text_[at_++];
      // at_ is already past the backslash when Escaped() reads the code, so an escaped quote is
      // consumed there and cannot end the loop.
      value += byte == '\\' ? Escaped() : byte;
    }
    ++at_;
    return value;
  }

  // googletest escapes only single bytes, so \u00XX is one byte.
  char Escaped() {
    const char code = Peek();
    ++at_;
    switch (code) {
      case 'b':
        return '\b';
      case 'f':
        return '\f';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case 'u':
        return CodeUnit();
      default:
        // Stands for itself: this covers the quote, the backslash and the slash.
        return code;
    }
  }

  // Called with at_ just past the "u". The digits "001b" give the byte 27, while "0100" is 256 and
  // fails.
  char CodeUnit() {
    if (at_ + 4 > text_.size()) {
      Fail("short \\u escape");
    }
    const std::string digits = text_.substr(at_, 4);
    at_ += 4;
    char *end = nullptr;
    const long unit = std::strtol(digits.c_str(), &end, 16);
    // strtol() stops at the first byte that is no hex digit, so anything but the end of the digits
    // there means a malformed escape.
    if (*end != '\0' || unit > 0xff) {
      Fail("\\u escape beyond one byte");
    }
    return static_cast<char>(unit);
  }

  static bool IsLiteralByte(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
           byte == '+' || byte == '.' || byte == 'E';
  }
  static bool IsNumberStart(char byte) { return byte == '-' || (byte >= '0' && byte <= '9'); }

  void SkipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }

  char Peek() {
    if (at_ >= text_.size()) {
      Fail("unexpected end");
    }
    return text_[at_];
  }

  // Consumes the byte only on a match, though leading blanks are skipped either way. The end of
  // the text counts as no match, not as an error.
  bool Next(char byte) {
    SkipBlanks();
    if (at_ < text_.size() && text_[at_] == byte) {
      ++at_;
      return true;
    }
    return false;
  }

  void Expect(char byte) {
    if (!Next(byte)) {
      Fail(std::string("expected '") + byte + "'");
    }
  }

  [[noreturn]] void Fail(const std::string &what) const {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at_));
  }

  const std::string &text_;
  size_t at_ = 0;
};

}  // namespace

// The first of several equal keys wins. An array has items but no keys, so it gives nullptr like
// an absent member.
const JsonValue *JsonValue::member(const std::string &key) const {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) {
      return &items[i];
    }
  }
  return nullptr;
}

JsonValue ParseJson(const std::string &text) { return JsonParser(text).Document(); }

}  // namespace e2e
