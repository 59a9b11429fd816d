// The service's answer to a sync upload.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/json_reader.h"

namespace bv {

struct SyncResult {
  int64_t Characters = 0;
  int64_t GoldPoints = 0;
  int64_t ItemNames = 0;
  bool Community = false;
  std::string Dashboard;
};

// Lenient decoding: missing members stay zero, a member of the wrong kind fails.
Error Decode(const Json& json, SyncResult& out);

}  // namespace bv
