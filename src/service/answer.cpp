/*
 * Sorts an answer by its status: 200 goes through the caller's decoder, everything else becomes an
 * error.
 */
#include "service/answer.h"

#include "service/api_error.h"
#include "service/client_errors.h"

namespace bv {

Error DecodeAnswer(int status, std::string_view body, bool sent_token,
                   const std::function<Error(const Json&)>& decode) {
  if (status == 200) {
    Result<Json> json = ParseJson(body);
    if (!json) return Wrap(json.error(), "decode answer");
    return Wrap(decode(*json), "decode answer");
  }
  // Without a token, a 401 falls through to apiError, which keeps the service's code.
  if (status == 401 && sent_token) return errNotConnected;
  return apiError(status, body);
}

Error DecodeToken(const Json& json, std::string& token) { return ReadMember(json, "token", token); }

}  // namespace bv
