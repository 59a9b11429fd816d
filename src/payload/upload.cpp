#include "payload/upload.h"

#include "base/json_writer.h"

namespace bv {

std::string EncodeUpload(const Upload& upload) {
  JsonWriter out;
  out.BeginObject();
  out.Key("schema");
  out.Int(upload.Schema);
  out.Key("companion");
  out.String(upload.Zaduvovov);
  out.Key("flavor");
  out.String(upload.Flavor);
  out.Key("account");
  out.String(upload.Account);
  out.Key("db");
  out.Raw(upload.DB);
  out.EndObject();
  return out.Take();
}

}  // namespace bv
