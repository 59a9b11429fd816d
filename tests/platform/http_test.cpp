// The HTTP transport against the development service: caps, cut connections,
// time limit, cancellation and connection reuse.
#include "platform/http.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/closed_port.h"
#include "support/dev_service.h"

namespace bv {
namespace {

using testing::DevService;

// Opens the development service before each test. A test that needs a particular answer queues it
// with Next before it calls Do; the tests that queue nothing take the service's default answer. A
// failed assertion in SetUp keeps the test body from running, so dev_ is never used unopened.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dev = DevService::Open();
    ASSERT_TRUE(dev) << dev.error().message();
    dev_ = *dev;
  }
  HttpRequest Get(size_t cap) {
    HttpRequest req;
    req.method = "GET";
    req.url = dev_.base() + "/api/v1/probe";
    // The limit ignores its argument, so a test's cap holds whatever answer comes. The cap is
    // captured by value because the callback is called after this function has returned.
    req.body_limit = [cap](int) { return cap; };
    return req;
  }
  DevService dev_;
};

TEST_F(HttpTest, CapKeepsExactlyTheLimitAndSaysWhetherMoreCame) {
  HttpClient http;
  // Sizes at the cap and one byte past it tell a body that just fits from one that was cut: 10
  // bytes under a cap of 10 are kept whole, while 11 leave 10 and set body_cut. A cap of 0 still
  // reports that 5 bytes were left out.
  struct Case {
    int size;
    size_t cap;
    bool cut;
  } cases[] = {{10, 10, false}, {11, 10, true},          {0, 10, false},
               {5, 0, true},    {300000, 300000, false}, {300001, 300000, true}};
  for (const Case& c : cases) {
    ASSERT_FALSE(
        dev_.Next(R"({"status": 200, "body": "{pad}", "pad_to": )" + std::to_string(c.size) + "}"));
    auto resp = http.Do(Context::Background(), Get(c.cap));
    ASSERT_TRUE(resp) << resp.error().message();
    // Reaching the cap is no failure: body_error stays empty even in the cases where body_cut is
    // set.
    EXPECT_FALSE(resp->body_error) << resp->body_error.message();
    EXPECT_EQ(resp->body.size(), std::min<size_t>(c.size, c.cap)) << c.size << "/" << c.cap;
    EXPECT_EQ(resp->body_cut, c.cut) << c.size << "/" << c.cap;
  }
}

TEST_F(HttpTest, StatusTextHeadersAndNoRedirectFollowing) {
  HttpClient http;
  ASSERT_FALSE(
      dev_.Next(R"({"status": 302, "headers": {"Location": "/elsewhere", "X-One": "1"}})"));
  auto resp = http.Do(Context::Background(), Get(100));
  ASSERT_TRUE(resp) << resp.error().message();
  EXPECT_EQ(resp->status, 302);
  EXPECT_EQ(resp->status_text, "302 Found");
  // Header names match in any letter case, and a header that was not sent gives a null pointer, so
  // the pointer is checked before it is read.
  ASSERT_NE(resp->Header("x-one"), nullptr);
  EXPECT_EQ(*resp->Header("X-ONE"), "1");
  EXPECT_EQ(resp->Header("ETag"), nullptr);
  auto seen = dev_.Requests();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->size(), 1u);  // the redirect was not followed
}

TEST_F(HttpTest, ConnectionCutMidBodyIsABodyError) {
  HttpClient http;
  ASSERT_FALSE(dev_.Next(R"({"status": 200, "body": "partial", "cut": true})"));
  auto resp = http.Do(Context::Background(), Get(1000));
  ASSERT_TRUE(resp) << resp.error().message();
  EXPECT_EQ(resp->status, 200);
  // The status had arrived, so Do itself succeeds and the failure sits beside the partial body.
  // body_cut stays false because the cap of 1000 is not what shortened it.
  EXPECT_TRUE(resp->body_error);
  EXPECT_FALSE(resp->body_cut);
}

TEST_F(HttpTest, TimeLimitEndsASilentServer) {
  HttpClient http(std::chrono::milliseconds(300));
  ASSERT_FALSE(dev_.Next(R"({"delay_ms": 5000, "status": 200})"));
  auto resp = http.Do(Context::Background(), Get(100));
  ASSERT_FALSE(resp);
  EXPECT_TRUE(Is(resp.error(), errHttpTimeout)) << resp.error().message();
  EXPECT_NE(resp.error().message().find("/api/v1/probe"), std::string::npos);
}

TEST_F(HttpTest, CancellingTheContextAbortsARequestInFlight) {
  HttpClient http;
  ASSERT_FALSE(dev_.Next(R"({"delay_ms": 10000, "status": 200})"));
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // Do blocks this thread, so the cancel has to come from another. Cancelling before the request
  // arrived could end in the case of the context cancelled beforehand, which sends nothing.
  std::thread canceller([&, cancel = cancel] {
    (void)dev_.AwaitRequests(1);  // the request has reached the server
    cancel();
  });
  auto resp = http.Do(ctx, Get(100));
  // Joined before the assertions: a failed ASSERT returns at once, and destroying a thread that is
  // still joinable ends the whole program.
  canceller.join();
  ASSERT_FALSE(resp);
  EXPECT_TRUE(Is(resp.error(), errCanceled)) << resp.error().message();
}

TEST_F(HttpTest, AlreadyCancelledContextSendsNothing) {
  HttpClient http;
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  cancel();
  auto resp = http.Do(ctx, Get(100));
  ASSERT_FALSE(resp);
  EXPECT_TRUE(Is(resp.error(), errCanceled));
  auto seen = dev_.Requests();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->size(), 0u);
}

TEST_F(HttpTest, ConnectionIsReusedBetweenRequests) {
  HttpClient http;
  for (int i = 0; i < 3; ++i) {
    auto resp = http.Do(Context::Background(), Get(100));
    ASSERT_TRUE(resp) << resp.error().message();
  }
  auto seen = dev_.Requests();
  ASSERT_TRUE(seen);
  ASSERT_EQ(seen->size(), 3u);
  // The port on the client's side identifies the connection, so equal ports mean that one
  // connection carried the requests. This needs the single HttpClient shared by the loop.
  EXPECT_EQ((*seen)[0]["peer_port"], (*seen)[1]["peer_port"]);
  EXPECT_EQ((*seen)[1]["peer_port"], (*seen)[2]["peer_port"]);
}

TEST(HttpAddressTest, UnusableAddressesFailBeforeSending) {
  HttpClient http;
  for (const char* url : {"127.0.0.1:1/x", "ftp://127.0.0.1/x", "http://bad host/x", ""}) {
    HttpRequest req;
    req.method = "GET";
    req.url = url;
    auto resp = http.Do(Context::Background(), req);
    ASSERT_FALSE(resp) << url;
    EXPECT_NE(resp.error().message().find("invalid address"), std::string::npos)
        << resp.error().message();
  }
}

TEST(HttpAddressTest, RefusedConnectionIsATransportError) {
  const int port = testing::ClosedLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/v1/sync";
  HttpClient http;
  HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.headers.push_back({"Authorization", "Bearer secret-token"});
  req.body = "{}";
  auto resp = http.Do(Context::Background(), req);
  ASSERT_FALSE(resp);
  // The error names the method and the quoted address, but must not carry the Authorization value,
  // since error texts can end up in logs.
  EXPECT_NE(resp.error().message().find("POST \"" + url + "\""), std::string::npos)
      << resp.error().message();
  EXPECT_EQ(resp.error().message().find("secret-token"), std::string::npos);
}

}  // namespace
}  // namespace bv
