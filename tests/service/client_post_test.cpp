// Request framing and the sync upload.
#include <gtest/gtest.h>

#include "service/client.h"
#include "service/client_fixture.h"

namespace bv {
namespace {

using testing::HeaderValues;
using testing::kGoodToken;

// Checks how POST requests are framed and how their answers map to results or errors. Upload sends
// this record gzipped with the token; the development service unpacks it, logs the request and
// answers either by itself or from a script. The tests then compare the log with what was sent, or
// the returned error with the kind a row expects. The record holds two characters, A and B, which
// is where the count of 2 in the upload test comes from.
const char kRecord[] =
    R"({"schema":1,"companion":"abc1234","flavor":"_retail_","account":"ACC","db":{"characters":{"A":{},"B":{}}}})";

// Both trailing slashes go, not just one. Request paths begin with a slash, so one left over would
// double it; the fixture adds one to its address as well.
TEST(NewClientTest, TrimsTheAddressAndAllowsLongTransfers) {
  Client client = NewClient("https://x.example/prefix//", "v");
  EXPECT_EQ(client.Server, "https://x.example/prefix");
  EXPECT_EQ(client.HTTP->limit(), std::chrono::seconds(120));
}

TEST(JsonBodyTest, CompactWithKeysInOrder) {
  EXPECT_EQ(jsonBody({{"name", "Félix's \"PC\" <1>"}}),
            R"({"name":"Félix's \"PC\" \u003c1\u003e"})");
  EXPECT_EQ(jsonBody({{"b", "2"}, {"a", "1"}}), R"({"a":"1","b":"2"})");
}

TEST_F(ClientTest, UploadSendsTheRecordGzippedWithTheHeaders) {
  auto result = client_.Upload(Context::Background(), kGoodToken, kRecord);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->Characters, 2);  // counted by the service from the record
  EXPECT_EQ(result->Dashboard, dev_.base() + "/dashboard");

  Json req = Only();
  EXPECT_EQ(req["method"], "POST");
  EXPECT_EQ(req["path"], "/api/v1/sync");
  EXPECT_EQ(req["body"], kRecord);  // the service gunzipped it
  EXPECT_EQ(HeaderValues(req, "Content-Type"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(HeaderValues(req, "Content-Encoding"), std::vector<std::string>{"gzip"});
  EXPECT_EQ(HeaderValues(req, "User-Agent"), std::vector<std::string>{"BrisvaneCompanion/abc1234"});
  EXPECT_EQ(HeaderValues(req, "Authorization"),
            std::vector<std::string>{std::string("Bearer ") + kGoodToken});
  // The announced length has to match the body size the service recorded, and with a length given
  // there must be no chunked Transfer-Encoding beside it.
  EXPECT_EQ(HeaderValues(req, "Content-Length"),
            std::vector<std::string>{std::to_string(req["body_size"].get<int>())});
  EXPECT_TRUE(HeaderValues(req, "Transfer-Encoding").empty());
  EXPECT_TRUE(HeaderValues(req, "Expect").empty());
  EXPECT_TRUE(HeaderValues(req, "Accept").empty());
}

// StartPairing stands for the POSTs without a token. Its small body goes out uncompressed, so
// Content-Encoding must be absent, or the service would try to unpack plain JSON.
TEST_F(ClientTest, PostWithoutTokenSendsNoAuthorization) {
  auto pairing = client_.StartPairing(Context::Background(), "PC");
  ASSERT_TRUE(pairing) << pairing.error().message();
  Json req = Only();
  EXPECT_TRUE(HeaderValues(req, "Authorization").empty());
  EXPECT_TRUE(HeaderValues(req, "Content-Encoding").empty());
  EXPECT_EQ(req["body"], R"({"name":"PC"})");
}

// Only status 200 is decoded: 201 and 204 are ApiErrors despite being 2xx, and a 302 is reported
// as it is rather than followed. The message is the description if there is one, otherwise the
// status followed by the code. Without a readable code it ends in a space, as in "server returned
// 502 ".
TEST_F(ClientTest, UploadAnswersTable) {
  struct Case {
    const char* name;
    std::string answer;  // scripted answer for /api/v1/sync
    const char* token;
    // Expected outcome: ok with Characters, or an error kind.
    enum { kOk, kDecode, kApi, kNotConnected, kTransport } want;
    int64_t characters = 0;
    int status = 0;
    std::string message = "";
  } cases[] = {
      {"only characters", R"({"status":200,"body":"{\"characters\":3}"})", kGoodToken, Case::kOk,
       3},
      {"other letter case, unknown members",
       R"({"status":200,"body":"{\"Characters\":4,\"x\":[1]}"})", kGoodToken, Case::kOk, 4},
      {"empty 200", R"({"status":200,"body":""})", kGoodToken, Case::kDecode},
      {"200 not JSON", R"({"status":200,"body":"<html>ok</html>"})", kGoodToken, Case::kDecode},
      {"200 wrong shape", R"({"status":200,"body":"[1,2]"})", kGoodToken, Case::kDecode},
      {"200 wrong member kind", R"({"status":200,"body":"{\"characters\":\"3\"}"})", kGoodToken,
       Case::kDecode},
      {"200 over 1 MiB",
       R"({"status":200,"body":"{\"characters\":3,\"pad\":\"{pad}\"}","pad_to":1048600})",
       kGoodToken, Case::kDecode},
      {"204", R"({"status":204})", kGoodToken, Case::kApi, 0, 204, "server returned 204 "},
      {"201 counts as failure", R"({"status":201,"body":"{\"characters\":3}"})", kGoodToken,
       Case::kApi, 0, 201, "server returned 201 "},
      {"500 with description",
       R"({"status":500,"body":"{\"error\":\"boom\",\"error_description\":\"it broke\"}"})",
       kGoodToken, Case::kApi, 0, 500, "it broke"},
      {"500 with code only", R"({"status":500,"body":"{\"error\":\"boom\"}"})", kGoodToken,
       Case::kApi, 0, 500, "server returned 500 boom"},
      {"502 HTML page", R"({"status":502,"body":"<html>Bad gateway</html>"})", kGoodToken,
       Case::kApi, 0, 502, "server returned 502 "},
      {"redirect", R"({"status":302,"headers":{"Location":"/elsewhere"}})", kGoodToken, Case::kApi,
       0, 302, "server returned 302 "},
      {"401 with token", R"({"status":401,"body":"{\"error\":\"x\"}"})", kGoodToken,
       Case::kNotConnected},
      {"401 from the service itself", R"({"path":"/none"})", "unknown-token", Case::kNotConnected},
      {"cut mid-answer", R"({"status":200,"body":"{\"charac","cut":true})", kGoodToken,
       Case::kTransport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json answer = Json::parse(c.answer);
    // Rows without a path are tied to the upload. The "/none" row keeps its own, so its script
    // does not match and the service itself judges the unknown token.
    if (!answer.contains("path")) answer["path"] = "/api/v1/sync";
    ASSERT_FALSE(dev_.Next(answer.dump()));
    auto result = client_.Upload(Context::Background(), c.token, kRecord);
    if (c.want == Case::kOk) {
      ASSERT_TRUE(result) << result.error().message();
      EXPECT_EQ(result->Characters, c.characters);
      // The successful rows send nothing but a character count and an unknown member, so the
      // remaining members must keep their defaults instead of causing an error.
      EXPECT_EQ(result->GoldPoints, 0);
      EXPECT_FALSE(result->Community);
      EXPECT_EQ(result->Dashboard, "");
      continue;
    }
    ASSERT_FALSE(result);
    const Error& err = result.error();
    // Holds for all failing rows: error text may end up in front of a user or in a log, so the
    // token must not appear in it.
    EXPECT_EQ(err.message().find(c.token), std::string::npos) << err.message();
    const ApiError* api = As<ApiError>(err);
    switch (c.want) {
      case Case::kDecode:
        // The status was 200, so an unreadable answer is not an ApiError; the prefix in the text
        // is what marks it.
        EXPECT_EQ(api, nullptr);
        EXPECT_NE(err.message().find("decode answer"), std::string::npos) << err.message();
        break;
      case Case::kApi:
        // This has to be an ASSERT, since the next line dereferences the pointer.
        ASSERT_NE(api, nullptr) << err.message();
        EXPECT_EQ(api->Status, c.status);
        EXPECT_EQ(err.message(), c.message);
        EXPECT_FALSE(Is(err, errNotConnected));
        break;
      case Case::kNotConnected:
        EXPECT_TRUE(Is(err, errNotConnected)) << err.message();
        EXPECT_EQ(err.message(), "this PC is no longer connected to your account");
        break;
      case Case::kTransport:
        // A broken connection fits neither kind, even though a 200 status had already been sent,
        // so a caller can tell it from a refusal by the service.
        EXPECT_EQ(api, nullptr);
        EXPECT_FALSE(Is(err, errNotConnected));
        break;
      default:
        break;
    }
  }
}

// The upload table checks just the final text; here the code and the description are read
// separately from the ApiError. "Error" and "Error_Description" must fill them, and the unknown
// member "more" is ignored.
TEST_F(ClientTest, ApiErrorReadsMembersInAnyLetterCase) {
  ASSERT_FALSE(dev_.Next(
      R"({"status":400,"body":"{\"Error\":\"bad\",\"Error_Description\":\"Bad thing\",\"more\":1}"})"));
  auto result = client_.Upload(Context::Background(), kGoodToken, kRecord);
  ASSERT_FALSE(result);
  const ApiError* api = As<ApiError>(result.error());
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->Code, "bad");
  EXPECT_EQ(api->Description, "Bad thing");
}

// Time limits, cancellation in flight and bad addresses are the transport's
// (tests/platform/http_test.cpp); here only that the caller's context reaches it.
TEST_F(ClientTest, CancelledContextSendsNothing) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // Cancelling before the call means that no request may start at all.
  cancel();
  auto result = client_.Upload(ctx, kGoodToken, kRecord);
  ASSERT_FALSE(result);
  EXPECT_TRUE(Is(result.error(), errCanceled)) << result.error().message();
  // The error alone would not prove that, as a request could have gone out before the cancellation
  // was noticed; the empty log does.
  auto seen = dev_.Requests();
  ASSERT_TRUE(seen) << seen.error().message();
  EXPECT_TRUE(seen->empty());
}

}  // namespace
}  // namespace bv
