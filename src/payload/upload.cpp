#include "payload/upload.h"

#include "base/json_writer.h"

namespace bv {

std::string EncodeUpload(const Upload& upload) {
  JsonWriter out;
  // The database is most of the record and is copied once: the texts around
  // it take at most six bytes for each of theirs (\u escapes).
  constexpr size_t kFrame = 96;  // names, punctuation, the schema number
  out.Reserve(upload.DB.size() + kFrame +
              6 * (upload.Zaduvovov.size() + upload.Flavor.size() + upload.Account.size()));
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
