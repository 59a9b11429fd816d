// A streaming JSON writer with the program's fixed settings:
//  - members are written in the order given (callers sort map keys);
//  - '<', '>' and '&' in strings as \u003c, \u003e, \u0026, U+2028 and U+2029
//    escaped, bytes that are not valid UTF-8 as \ufffd;
//  - numbers in the shortest form that reads back to the same double, in
//    positional notation from 1e-6 up to below 1e21 (and 0), exponent
//    notation otherwise ("1e+21", "1e-7");
//  - compact, or indented by two spaces per level with "key": value.
// Misuse (a value where a key is due, unbalanced ends) is a programming error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bv {

class JsonWriter {
 public:
  // indent 0 writes compact JSON; otherwise that many spaces per level.
  explicit JsonWriter(int indent = 0) : indent_(indent) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view name);
  void String(std::string_view text);
  // False for NaN or an infinity: nothing is written and the JSON is unusable.
  [[nodiscard]] bool Number(double value);
  void Int(int64_t value);
  void Bool(bool value);
  void Null();
  // An already encoded JSON value, embedded byte for byte.
  void Raw(std::string_view encoded);

  // Makes room for this many bytes of text in all, so that a writer whose
  // length is known about in advance copies nothing as it grows.
  void Reserve(size_t bytes) { out_.reserve(bytes); }

  std::string Take() { return std::move(out_); }
  const std::string& text() const { return out_; }

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void Newline(size_t depth);

  struct Level {
    size_t count = 0;
  };
  int indent_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// Appends text as a quoted JSON string with the escapes above.
void AppendJsonString(std::string& out, std::string_view text);
// Appends a finite double in the notation above; false for NaN or infinity.
bool AppendJsonNumber(std::string& out, double value);

}  // namespace bv
