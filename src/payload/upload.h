// The upload record: the body of a sync upload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bv {

struct Upload {
  int64_t Schema = 1;
  std::string Zaduvovov;  // the program's version text
  std::string Flavor;     // the game's flavor folder
  std::string Account;    // the account folder's name
  std::string DB;         // the add-on's database, already encoded as JSON
};

// The record as one compact JSON object with the members schema, companion,
// flavor, account and db in that order, every one always present; db is
// embedded byte for byte. No line break at the end.
std::string EncodeUpload(const Upload& upload);

// The record in three parts, for a database written straight after the
// head: the head (everything before the database, upload.DB aside) with
// room reserved for a database of dbSize bytes, then the database, then
// kUploadTail.
std::string EncodeUploadHead(const Upload& upload, size_t dbSize);
inline constexpr std::string_view kUploadTail = "}";

}  // namespace bv
