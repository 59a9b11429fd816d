// Conditional downloads of the community data and the plan.
#include <gtest/gtest.h>

#include "service/client_fixture.h"

namespace bv {
namespace {

using testing::HeaderValues;
using testing::kGoodToken;

// Drives FetchData and FetchPlan against the development service and checks both the results and
// the requests it recorded. A test first sets the service's state or scripts the next answer, then
// fetches. The ETag returned by one fetch is what the caller hands to the next, and a result
// without a Body means the caller's copy is still current. Data requests carry no token, plan
// requests do, and that decides how a 401 is reported.
TEST_F(ClientTest, DownloadThenUnchangedByETag) {
  // SetState returns an error value, so false here means success; the same holds for Next in the
  // tests below.
  ASSERT_FALSE(dev_.SetState(R"({"data_lua":"Data = 1\n"})"));
  auto first = client_.FetchData(Context::Background(), "");
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(first->Body);
  EXPECT_EQ(*first->Body, "Data = 1\n");
  ASSERT_FALSE(first->ETag.empty());
  EXPECT_EQ(first->ETag.front(), '"');  // exactly as sent, quotes included

  auto second = client_.FetchData(Context::Background(), first->ETag);
  ASSERT_TRUE(second) << second.error().message();
  // Body is optional: absent means unchanged, which differs from a present but empty file. The
  // ETag still comes back, so the caller can store it the same way in both cases.
  EXPECT_FALSE(second->Body);
  EXPECT_EQ(second->ETag, first->ETag);

  auto seen = dev_.Requests();
  ASSERT_EQ(seen->size(), 2u);
  // An empty ETag argument must leave the header out altogether rather than send it with an empty
  // value.
  EXPECT_TRUE(HeaderValues((*seen)[0], "If-None-Match").empty());
  EXPECT_EQ(HeaderValues((*seen)[1], "If-None-Match"), std::vector<std::string>{first->ETag});
  for (const Json& r : *seen) {
    EXPECT_EQ(r["method"], "GET");
    EXPECT_TRUE(HeaderValues(r, "Authorization").empty());
    EXPECT_TRUE(HeaderValues(r, "Content-Type").empty());
    EXPECT_EQ(HeaderValues(r, "User-Agent"), std::vector<std::string>{"BrisvaneCompanion/abc1234"});
  }
}

TEST_F(ClientTest, PlanAlwaysCarriesTheToken) {
  ASSERT_FALSE(dev_.SetState(R"({"plan_lua":"Plan = {}\n"})"));
  // A weak tag has its W/ prefix outside the quotes. It must reach the service character for
  // character, since stripping or requoting it would change the tag.
  auto plan = client_.FetchPlan(Context::Background(), kGoodToken, "W/\"weak\"");
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ(*plan->Body, "Plan = {}\n");
  Json req = Only();
  EXPECT_EQ(req["path"], "/api/v1/plan.lua");
  EXPECT_EQ(HeaderValues(req, "Authorization"),
            std::vector<std::string>{std::string("Bearer ") + kGoodToken});
  EXPECT_EQ(HeaderValues(req, "If-None-Match"), std::vector<std::string>{"W/\"weak\""});
}

// Failures name the path and the status with its reason phrase, as in "/api/v1/plan.lua: server
// returned 404 Not Found". The body of a failed download plays no part, so the error_description
// in the 404 row must not show up. A 401 to the plan request is the exception: it becomes
// errNotConnected with its own text and no path.
TEST_F(ClientTest, DownloadAnswersTable) {
  struct Case {
    const char* name;
    bool plan;
    std::string answer;
    bool ok;
    std::string body_or_message;  // body when ok, else the error message
    std::string etag = "";
    bool not_connected = false;
    bool message_is_part = false;  // the transport's words, around the address
  } cases[] = {
      {"200 without ETag", false, R"({"status":200,"body":"x = 1"})", true, "x = 1", ""},
      {"200 empty keeps a present body", false, R"({"status":200,"headers":{"ETag":"W/\"e\""}})",
       true, "", "W/\"e\""},
      {"401 to the data request", false, R"({"status":401})", false,
       "/api/v1/data.lua: server returned 401 Unauthorized"},
      {"401 to the plan request", true, R"({"status":401})", false,
       "this PC is no longer connected to your account", "", true},
      {"404 names the path", true, R"({"status":404,"body":"{\"error_description\":\"ignored\"}"})",
       false, "/api/v1/plan.lua: server returned 404 Not Found"},
      {"redirect", false, R"({"status":301,"headers":{"Location":"/x"}})", false,
       "/api/v1/data.lua: server returned 301 Moved Permanently"},
      {"503 with its own reason", false, R"({"status":503,"body":"<html>down</html>"})", false,
       "/api/v1/data.lua: server returned 503 Service Unavailable"},
      {"cut mid-answer", false, R"({"status":200,"body":"Data = {","cut":true})", false,
       "/api/v1/data.lua\": ", "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer is scripted before the fetch, because the fetch sends its request right away.
    ASSERT_FALSE(dev_.Next(c.answer));
    auto got = c.plan ? client_.FetchPlan(Context::Background(), kGoodToken, "")
                      : client_.FetchData(Context::Background(), "");
    if (c.ok) {
      ASSERT_TRUE(got) << got.error().message();
      // This must hold for the empty 200 as well: its Body is present with length 0, otherwise the
      // caller would take it for an unchanged file.
      ASSERT_TRUE(got->Body);
      EXPECT_EQ(*got->Body, c.body_or_message);
      EXPECT_EQ(got->ETag, c.etag);
      continue;
    }
    ASSERT_FALSE(got);
    if (c.message_is_part) {
      EXPECT_NE(got.error().message().find(c.body_or_message), std::string::npos)
          << got.error().message();
    } else {
      EXPECT_EQ(got.error().message(), c.body_or_message);
    }
    EXPECT_EQ(Is(got.error(), errNotConnected), c.not_connected);
  }
}

// The limit is inclusive. 67108864 bytes, which is 64 * 1024 * 1024, come back whole, and one byte
// more makes the fetch fail instead of returning a shortened file.
TEST_F(ClientTest, FileOverTheLimitIsNeverHandedOut) {
  ASSERT_FALSE(dev_.Next(R"({"status":200,"body":"{pad}","pad_to":67108864})"));
  auto exact = client_.FetchData(Context::Background(), "");
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(exact->Body->size(), kMaxDownload);

  ASSERT_FALSE(dev_.Next(R"({"status":200,"body":"{pad}","pad_to":67108865})"));
  auto over = client_.FetchData(Context::Background(), "");
  ASSERT_FALSE(over);
  // rfind with start position 0 can match only at the beginning, so this checks that the message
  // starts with the path and leaves the rest open.
  EXPECT_EQ(over.error().message().rfind("/api/v1/data.lua: ", 0), 0u) << over.error().message();
}

}  // namespace
}  // namespace bv
