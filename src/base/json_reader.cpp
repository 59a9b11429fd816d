/*
 * Parses JSON text without exceptions and reads single members into typed variables. The typed
 * reads share one pattern: Member finds the value, absence or null returns success, and a wrong
 * type yields an error built by WrongType. The output is assigned only after the type check, so a
 * failed read leaves it unchanged too.
 */
#include "base/json_reader.h"

#include <cmath>
#include <string>

#include "base/ascii.h"

namespace bv {
namespace {

Error WrongType(std::string_view name, const Json& value, const char* want) {
  return Error::New("json: cannot unmarshal " + std::string(value.type_name()) + " into member \"" +
                    std::string(name) + "\" of type " + want);
}

}  // namespace

Result<Json> ParseJson(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return Fail("invalid JSON");
  return value;
}

const Json* Member(const Json& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  // The exact lookup comes first: with both "ID" and "id" present, the loop below would answer
  // "id" with "ID", which sorts earlier.
  auto exact = obj.find(name);
  if (exact != obj.end()) return &*exact;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (EqualsIgnoringAsciiCase(it.key(), name)) return &it.value();
  }
  return nullptr;
}

Error ReadMember(const Json& obj, std::string_view name, std::string& out) {
  const Json* v = Member(obj, name);
  if (v == nullptr || v->is_null()) return Error();
  if (!v->is_string()) return WrongType(name, *v, "string");
  out = v->get<std::string>();
  return Error();
}

Error ReadMember(const Json& obj, std::string_view name, bool& out) {
  const Json* v = Member(obj, name);
  if (v == nullptr || v->is_null()) return Error();
  if (!v->is_boolean()) return WrongType(name, *v, "bool");
  out = v->get<bool>();
  return Error();
}

Error ReadMember(const Json& obj, std::string_view name, int64_t& out) {
  const Json* v = Member(obj, name);
  if (v == nullptr || v->is_null()) return Error();
  if (v->is_number_integer()) {
    // The library stores non-negative integers as unsigned, so 9223372036854775808 would turn
    // negative in the conversion below. A number written as 3.0 is a float there and fails the
    // outer test.
    if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)) {
      return WrongType(name, *v, "int64");
    }
    out = v->get<int64_t>();
    return Error();
  }
  return WrongType(name, *v, "int64");
}

}  // namespace bv
