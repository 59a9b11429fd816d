/*
 * Builds JSON text piece by piece in one string, placing commas, line breaks and indentation
 * itself. Keys and values first pass through BeforeValue, which consults a stack holding an
 * element count for each open object or array. A key sets a flag that makes the following value
 * skip the separator, so the pair counts as one element. Calls must nest properly, since the
 * closing calls pop the stack without checking it.
 */
#include "base/json_writer.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "base/escape.h"
#include "base/number_text.h"

namespace bv {
namespace {

// Printable ASCII as it is but for " and \ and the characters that are
// escaped (< > &); the short escapes for the usual controls, \u00NN for
// the others.
constexpr EscapeRules kJsonRules = [] {
  EscapeRules rules;
  for (int c = 0; c < 0x20; ++c) rules.ascii[c] = 'u';
  for (char c : {'<', '>', '&'}) rules.ascii[static_cast<unsigned char>(c)] = 'u';
  for (auto [c, letter] : {std::pair{'"', '"'},
                           {'\\', '\\'},
                           {'\n', 'n'},
                           {'\r', 'r'},
                           {'\t', 't'},
                           {'\b', 'b'},
                           {'\f', 'f'}}) {
    // Runs after the control loop so that the short letters replace its 'u': a newline gets 'n',
    // while 0x01 keeps 'u'.
    rules.ascii[static_cast<unsigned char>(c)] = letter;
  }
  rules.replaceInvalid = true;
  rules.escapeLineSeparators = true;
  return rules;
}();

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  AppendEscaped(out, s, kJsonRules);
  out += '"';
}

bool AppendJsonNumber(std::string& out, double value) {
  if (!std::isfinite(value)) return false;
  double magnitude = std::fabs(value);
  // Zero is tested apart because it lies below 1e-6 and would otherwise come out as 0e+0.
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    AppendExponentNumber(out, value);
  } else {
    AppendPlainNumber(out, value);
  }
  return true;
}

void JsonWriter::Newline(size_t depth) {
  out_ += '\n';
  out_.append(depth * static_cast<size_t>(indent_), ' ');
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  // The first element gets no comma but is still counted; Close relies on the count to recognise
  // an empty container.
  if (level.count++ > 0) out_ += ',';
  if (indent_ > 0) Newline(levels_.size());
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  out_ += bracket;
  levels_.push_back({});
}

void JsonWriter::Close(char bracket) {
  // Must be read before the pop. An empty container closes on the same line, as {} or [];
  // otherwise the bracket goes on a new line at the parent's depth.
  bool empty = levels_.back().count == 0;
  levels_.pop_back();
  if (indent_ > 0 && !empty) Newline(levels_.size());
  out_ += bracket;
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view name) {
  BeforeValue();
  AppendJsonString(out_, name);
  out_ += indent_ > 0 ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendJsonString(out_, text);
}

bool JsonWriter::Number(double value) {
  BeforeValue();
  return AppendJsonNumber(out_, value);
}

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, res.ptr);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

void JsonWriter::Raw(std::string_view encoded) {
  BeforeValue();
  out_ += encoded;
}

}  // namespace bv
