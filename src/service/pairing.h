// The service's answer to a pairing start (device authorization).
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/json_reader.h"

namespace bv {

struct Pairing {
  std::string DeviceCode;       // "device_code": sent with every poll, never shown
  std::string UserCode;         // "user_code": shown to the user
  std::string VerificationURI;  // "verification_uri_complete": the approval page
  int64_t ExpiresIn = 0;        // "expires_in", seconds from the start of the wait
  // "interval", seconds between polls; raised in place on "slow_down". Only
  // the waiting task writes it.
  int64_t Interval = 0;
};

Error Decode(const Json& json, Pairing& out);

}  // namespace bv
