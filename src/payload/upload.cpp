#include "payload/upload.h"

#include "base/json_writer.h"

namespace bv {

std::string EncodeUploadHead(const Upload& upload, size_t dbSize) {
  JsonWriter out;
  // The texts around the database take at most six bytes for each of theirs
  // (\u escapes).
  constexpr size_t kFrame = 96;  // names, punctuation, the schema number
  out.Reserve(dbSize + kFrame +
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
  return out.Take();
}

std::string EncodeUpload(const Upload& upload) {
  // The database is most of the record and is copied once.
  std::string record = EncodeUploadHead(upload, upload.DB.size());
  record += upload.DB;
  record += kUploadTail;
  return record;
}

}  // namespace bv
