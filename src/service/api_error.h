// The error of a request that the service answered with a failing status.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace bv {

class ApiError : public ErrorData {
 public:
  ApiError(int status, std::string code, std::string description);

  int Status;               // the HTTP status
  std::string Code;         // the service's "error"
  std::string Description;  // the service's "error_description"
};

// An ApiError for `status` with Code and Description read leniently from the
// answer body; a body that is not such a JSON object leaves them empty.
Error apiError(int status, std::string_view body);

}  // namespace bv
