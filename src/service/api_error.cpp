#include "service/api_error.h"

#include "base/json_reader.h"

namespace bv {
namespace {

std::string MessageFor(int status, const std::string& code, const std::string& description) {
  if (!description.empty()) return description;
  return "server returned " + std::to_string(status) + " " + code;
}

}  // namespace

ApiError::ApiError(int status, std::string code, std::string description)
    : ErrorData(MessageFor(status, code, description)),
      Status(status),
      Code(std::move(code)),
      Description(std::move(description)) {}

Error apiError(int status, std::string_view body) {
  std::string code, description;
  if (Result<Json> json = ParseJson(body)) {
    // Each member on its own: one of the wrong kind does not lose the other.
    (void)ReadMember(*json, "error", code);
    (void)ReadMember(*json, "error_description", description);
  }
  return Error::Make<ApiError>(status, std::move(code), std::move(description));
}

}  // namespace bv
