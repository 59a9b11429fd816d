// How the answer to one of the client's JSON requests becomes a result, apart
// from the transport: the status and the body in, the decoded record or our
// error out. The client calls these after the request; they do no I/O.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json_reader.h"

namespace bv {

// A 200 answer's body is parsed and handed to `decode`; a body that is not
// JSON, or that `decode` refuses, gives "decode answer: <cause>". A 401 to a
// request that carried a token is errNotConnected; any other status is an
// ApiError read from the body (apiError). `decode` runs only for 200.
Error DecodeAnswer(int status, std::string_view body, bool sent_token,
                   const std::function<Error(const Json&)>& decode);

// The token poll's answer: its "token" member. An answer without one, or one
// that is not an object, leaves `token` unchanged and is no error.
Error DecodeToken(const Json& json, std::string& token);

}  // namespace bv
