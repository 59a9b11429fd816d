#include "savedvars/to_json.h"

#include <cmath>

#include "base/json_writer.h"

namespace bv::savedvars {
namespace {

Error unsupported(double number) {
  const char* text = std::isnan(number) ? "NaN" : number > 0 ? "+Inf" : "-Inf";
  return Error::New(std::string("json: unsupported value: ") + text);
}

Error write(const Value& value, JsonWriter& out) {
  switch (value.kind()) {
    case Kind::kNone:
      out.Null();
      return {};
    case Kind::kBoolean:
      out.Bool(value.boolean());
      return {};
    case Kind::kNumber:
      if (!out.Number(value.number())) return unsupported(value.number());
      return {};
    case Kind::kText:
      out.String(value.text());
      return {};
    case Kind::kList:
      out.BeginArray();
      for (const Value& item : value.items()) {
        if (Error err = write(item, out)) return err;
      }
      out.EndArray();
      return {};
    case Kind::kObject:
      out.BeginObject();
      for (const Member& member : value.members()) {
        out.Key(member.name.text());
        if (Error err = write(member.value, out)) return err;
      }
      out.EndObject();
      return {};
  }
  return {};
}

}  // namespace

Result<std::string> ToJson(const Value& value) {
  JsonWriter out;
  if (Error err = write(value, out)) return Fail(err);
  return out.Take();
}

}  // namespace bv::savedvars
