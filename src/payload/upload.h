// The upload record: the body of a sync upload.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace bv
