/*
 * Appends a value tree depth first to one string, passing an absolute length limit down unchanged.
 * The first error travels straight back through the enclosing containers. Both entry points share
 * that walk: ToJson starts from an empty string, while AppendJson moves the limit past the text
 * already there and cuts back to it on failure.
 */
#include "savedvars/to_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "base/json_writer.h"

namespace bv::savedvars {
namespace {

Error unsupported(double number) {
  // NaN is tested first because it compares false with 0 and would otherwise be reported as -Inf.
  const char* text = std::isnan(number) ? "NaN" : number > 0 ? "+Inf" : "-Inf";
  return Error::New(std::string("json: unsupported value: ") + text);
}

// Compact JSON needs no layout state: the writer's string and number forms
// are applied directly. The length is checked after each text and each
// container element, so the text never runs far past the limit.
Error write(const Value& value, std::string& out, size_t limit) {
  switch (value.kind()) {
    case Kind::kNone:
      out += "null";
      return {};
    case Kind::kBoolean:
      out += value.boolean() ? "true" : "false";
      return {};
    case Kind::kNumber:
      if (!AppendJsonNumber(out, value.number())) return unsupported(value.number());
      return {};
    case Kind::kText:
      AppendJsonString(out, value.text());
      if (out.size() > limit) return errJsonTooLong;
      return {};
    case Kind::kList: {
      out += '[';
      bool first = true;
      for (const Value& item : value.items()) {
        if (!first) out += ',';
        first = false;
        if (Error err = write(item, out, limit)) return err;
      }
      out += ']';
      return {};
    }
    case Kind::kObject: {
      out += '{';
      bool first = true;
      for (const Member& member : value.members()) {
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, member.name.text());
        out += ':';
        if (Error err = write(member.value, out, limit)) return err;
        if (out.size() > limit) return errJsonTooLong;
      }
      out += '}';
      return {};
    }
  }
  return {};
}

}  // namespace

Result<std::string> ToJson(const Value& value, size_t sizeHint, size_t limit) {
  std::string out;
  // With the largest size as the limit, no length comparison can succeed, so no separate unlimited
  // case is needed.
  if (limit == 0) limit = SIZE_MAX;
  out.reserve(std::min(sizeHint, limit));
  if (Error err = write(value, out, limit)) return Fail(err);
  // A closing bracket or a lone number returns from write without a length check: [10] under a
  // limit of 3 arrives here with four bytes and fails.
  if (out.size() > limit) return Fail(errJsonTooLong);
  return out;
}

Error AppendJson(const Value& value, std::string* out, size_t limit) {
  const size_t base = out->size();
  // With 10 bytes present and a limit of 5 the end is 15; a sum that would wrap around becomes the
  // largest size instead.
  const size_t end = limit == 0 || limit > SIZE_MAX - base ? SIZE_MAX : base + limit;
  Error err = write(value, *out, end);
  if (!err && out->size() > end) err = errJsonTooLong;
  if (err) out->resize(base);
  return err;
}

}  // namespace bv::savedvars
