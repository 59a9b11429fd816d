#include "base/json_reader.h"

#include <cmath>
#include <string>

namespace bv {
namespace {

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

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
  auto exact = obj.find(name);
  if (exact != obj.end()) return &*exact;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (EqualFoldAscii(it.key(), name)) return &it.value();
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
    if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)) {
      return WrongType(name, *v, "int64");
    }
    out = v->get<int64_t>();
    return Error();
  }
  return WrongType(name, *v, "int64");
}

}  // namespace bv
