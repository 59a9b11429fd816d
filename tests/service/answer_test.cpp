// The answer decoding on its own, without a service: which statuses are
// decoded, which become ApiError or errNotConnected, and the token answer.
#include "service/answer.h"

#include <gtest/gtest.h>

#include "service/api_error.h"
#include "service/client_errors.h"
#include "service/sync_result.h"

namespace bv {
namespace {

// Runs DecodeAnswer and DecodeToken on literal statuses, bodies and JSON values and checks the
// error text, the kind of error and what was stored. In the first table a 200 goes through JSON
// parsing and then the caller's decoder, and a failure at either stage reads "decode answer: ...".
// The other statuses skip the decoder. A 401 counts as errNotConnected when a token was sent and
// as a plain ApiError when none was.
TEST(DecodeAnswerTest, StatusDecidesBetweenDecodingAndErrors) {
  enum Want { kOk, kDecode, kApi, kNotConnected };
  struct Case {
    int status;
    const char* body;
    bool sent_token;
    Want want;
    bool decoded;         // whether the decoder ran
    std::string message;  // the error's text, or empty
  } cases[] = {
      {200, R"({"characters":3})", true, kOk, true, ""},
      {200, "", true, kDecode, false, "decode answer: invalid JSON"},
      {200, "<html>ok</html>", false, kDecode, false, "decode answer: invalid JSON"},
      {200, "[1,2]", true, kDecode, true,
       "decode answer: json: cannot unmarshal array into an answer object"},
      {200, R"({"characters":"3"})", true, kDecode, true,
       "decode answer: json: cannot unmarshal string into member \"characters\" of type int64"},
      {201, R"({"characters":3})", true, kApi, false, "server returned 201 "},
      {401, R"({"error":"x"})", true, kNotConnected, false,
       "this PC is no longer connected to your account"},
      {401, R"({"error":"x"})", false, kApi, false, "server returned 401 x"},
      {500, R"({"error":"boom","error_description":"it broke"})", true, kApi, false, "it broke"},
      {502, "<html>Bad gateway</html>", true, kApi, false, "server returned 502 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    SyncResult result;
    int decoded = 0;
    // The lambda counts its calls, which tells the two decode failures apart: "<html>ok</html>"
    // fails to parse with a count of 0, while [1,2] parses and then fails inside Decode with a
    // count of 1.
    Error err = DecodeAnswer(c.status, c.body, c.sent_token, [&](const Json& json) {
      ++decoded;
      return Decode(json, result);
    });
    EXPECT_EQ(err.message(), c.message);
    EXPECT_EQ(Is(err, errNotConnected), c.want == kNotConnected);
    // A kDecode row must match neither kind, so both this lookup and the errNotConnected check
    // have to come out negative for it.
    const ApiError* api = As<ApiError>(err);
    EXPECT_EQ(api != nullptr, c.want == kApi);
    if (api != nullptr) {
      EXPECT_EQ(api->Status, c.status);
    }
    EXPECT_EQ(decoded, c.decoded ? 1 : 0);
    if (c.want == kOk) {
      EXPECT_EQ(result.Characters, 3);
    }
  }
}

// Null, a missing member and a non-object leave the caller's string alone without an error. A
// value of the wrong kind, such as 5, is an error and must not overwrite it either.
TEST(DecodeTokenTest, ReadsTheTokenLeniently) {
  struct Case {
    const char* body;
    bool fails;
    std::string token;  // after decoding over "old"
  } cases[] = {
      {R"({"token":"t0k"})", false, "t0k"},
      {R"({"Token":"t0k","x":1})", false, "t0k"},
      {R"({"token":null})", false, "old"},
      {R"({})", false, "old"},
      {R"([1])", false, "old"},
      {R"({"token":5})", true, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Starting from a non-empty value makes "left untouched" distinguishable from "cleared".
    std::string token = "old";
    Error err = DecodeToken(Json::parse(c.body), token);
    EXPECT_EQ(static_cast<bool>(err), c.fails) << err.message();
    EXPECT_EQ(token, c.token);
  }
}

}  // namespace
}  // namespace bv
