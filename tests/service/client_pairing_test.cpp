// The device authorization flow, paced by a fake clock.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "service/client_fixture.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

// Runs the client's polling loop on a second thread while the test moves a fake clock and scripts
// the service's answers. Wait starts the loop, Poll lets one interval pass and blocks until the
// request has arrived, and the future then yields the token or the error. The loop shares the
// clock and the Pairing with the test, so the test has to synchronise through waiters and request
// counts before it moves time or reads the interval.
class PairingTest : public ClientTest {
 protected:
  // The base has to run first: it assigns a new client_, which would discard a clock set earlier.
  void SetUp() override {
    ClientTest::SetUp();
    client_.clock = &clock_;
  }
  // Starts WaitForToken on its own task.
  std::future<Result<std::string>> Wait(const Context& ctx, Pairing& p) {
    // ctx is copied but p is captured by reference, because the tests read the interval the loop
    // writes back. The Pairing must therefore outlive the future, which is why tests declare it
    // first; a future from std::async blocks in its destructor until the task ends.
    return std::async(std::launch::async, [this, ctx, &p] { return client_.WaitForToken(ctx, p); });
  }
  // Moves time by d once the wait has begun, then waits until poll n arrived.
  void Poll(Clock::Duration d, size_t n) {
    // Waiting for a sleeper first ensures that the advance applies to a wait already under way. A
    // failed ASSERT in this helper leaves the helper, not the calling test.
    ASSERT_TRUE(clock_.AwaitWaiters(1));
    clock_.Advance(d);
    // n is a running total over the requests the service has recorded, not the number of polls in
    // this call.
    ASSERT_TRUE(dev_.AwaitRequests(n));
  }
  // Counts by path, so a StartPairing request is left out; each comparison adds 0 or 1.
  size_t Polls() {
    auto seen = dev_.Requests();
    size_t n = 0;
    for (const Json& r : *seen) n += r["path"] == "/api/v1/device/token";
    return n;
  }
  FakeClock clock_;
};

// A missing interval, 0 and -3 all become 5, while 1 and 7 stay as sent. The lifetime gets no such
// correction: expires_in 0 is kept as 0.
TEST_F(PairingTest, StartCorrectsOnlyAnIntervalBelowOne) {
  struct Case {
    const char* members;
    int64_t interval;
  } cases[] = {{"", 5},
               {R"(,"interval":0)", 5},
               {R"(,"interval":-3)", 5},
               {R"(,"interval":1)", 1},
               {R"(,"interval":7)", 7}};
  for (const Case& c : cases) {
    // The members are spliced in after expires_in, hence their leading comma: the last row ends in
    // "expires_in":0,"interval":7}.
    ASSERT_FALSE(dev_.Next(Json{
        {"status", 200},
        {"body", std::string(R"({"device_code":"d","user_code":"U",)"
                             R"("verification_uri_complete":"http://x/d",)"
                             R"("expires_in":0)") +
                     c.members +
                     "}"}}.dump()));
    auto p = client_.StartPairing(Context::Background(), "PC");
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(p->Interval, c.interval) << c.members;
    EXPECT_EQ(p->ExpiresIn, 0);
    EXPECT_EQ(p->UserCode, "U");
    EXPECT_EQ(p->VerificationURI, "http://x/d");
  }
}

// Starting a pairing sends no token, so its 401 stays an ApiError and does not mean that the PC
// was disconnected.
TEST_F(PairingTest, StartFailuresComeBackAsTheyAre) {
  ASSERT_FALSE(dev_.Next(R"({"status":401,"body":"{\"error\":\"nope\"}"})"));
  auto p = client_.StartPairing(Context::Background(), "PC");
  ASSERT_FALSE(p);
  ASSERT_NE(As<ApiError>(p.error()), nullptr);
  EXPECT_EQ(As<ApiError>(p.error())->Status, 401);
  EXPECT_FALSE(Is(p.error(), errNotConnected));

  // This code keeps the polling loop going, but it has no such meaning for StartPairing, which
  // returns it as a failure.
  ASSERT_FALSE(dev_.Next(R"({"status":400,"body":"{\"error\":\"authorization_pending\"}"})"));
  p = client_.StartPairing(Context::Background(), "PC");
  ASSERT_FALSE(p);
  EXPECT_EQ(As<ApiError>(p.error())->Code, "authorization_pending");
}

TEST_F(PairingTest, ApprovalInTheBrowserHandsOutAWorkingToken) {
  auto p = client_.StartPairing(Context::Background(), "Félix-PC");
  ASSERT_TRUE(p) << p.error().message();
  EXPECT_EQ(p->Interval, 5);
  EXPECT_NE(p->VerificationURI.find(p->UserCode), std::string::npos);
  auto token = Wait(Context::Background(), *p);

  // StartPairing was request 1, so the first poll is request 2 and the one after the approval is
  // request 3.
  Poll(5s, 2);  // pending
  ASSERT_FALSE(dev_.Approve(p->UserCode));
  Poll(5s, 3);
  auto got = token.get();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_FALSE(got->empty());
  auto polls = dev_.Requests();
  // Index 1 is the first poll. It identifies itself by the device code in the body, not by an
  // Authorization header.
  EXPECT_EQ((*polls)[1]["body"], R"({"device_code":")" + p->DeviceCode + R"("})");
  EXPECT_TRUE(testing::HeaderValues((*polls)[1], "Authorization").empty());

  // The token works for the authenticated requests.
  auto plan = client_.FetchPlan(Context::Background(), *got, "");
  EXPECT_TRUE(plan) << plan.error().message();
}

// Each slow_down adds 5 seconds to the interval in the caller's Pairing, so two of them take it
// from 5 to 10 to 15. The test stops one second short of the new interval to show that no poll
// comes early.
TEST_F(PairingTest, SlowDownRaisesTheIntervalEachTime) {
  Pairing p{"dc", "U", "", 900, 5};
  ASSERT_FALSE(dev_.Next(
      R"([{"path":"/api/v1/device/token","status":400,"body":"{\"error\":\"slow_down\"}","times":2},
                            {"path":"/api/v1/device/token","status":200,"body":"{\"token\":\"t-1\"}"}])"));
  auto token = Wait(Context::Background(), p);
  Poll(5s, 1);
  // Poll returns once the request has arrived, which can be before the client has handled the
  // answer. The next wait begins after the interval was raised, so a waiter here makes the read
  // below meaningful.
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  EXPECT_EQ(p.Interval, 10);
  clock_.Advance(9s);
  // This sleep is in real time: it gives a poll that comes too early a chance to reach the service
  // before the count is taken.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Polls(), 1u);  // not yet: the wait is 10 seconds now
  clock_.Advance(1s);
  ASSERT_TRUE(dev_.AwaitRequests(2));
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  EXPECT_EQ(p.Interval, 15);
  clock_.Advance(14s);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Polls(), 2u);
  // 14 + 1 completes the 15 seconds. No request count is needed here, as get() blocks until the
  // loop has finished.
  clock_.Advance(1s);
  auto got = token.get();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, "t-1");
}

// The lifetime does not prevent the first poll: with 0 seconds the loop still waits its 5 seconds
// and asks once. Only after the pending answer does it give up, with an error of its own.
TEST_F(PairingTest, ZeroLifetimePollsOnceThenExpires) {
  Pairing p{"dc", "U", "", 0, 5};
  ASSERT_FALSE(dev_.Next(
      R"({"path":"/api/v1/device/token","status":400,"body":"{\"error\":\"authorization_pending\"}"})"));
  auto token = Wait(Context::Background(), p);
  Poll(5s, 1);
  auto got = token.get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "the pairing code expired, try again");
  EXPECT_EQ(Polls(), 1u);
}

// A cut connection, a body that is not JSON, an empty token and a missing token all count as "no
// answer yet". The fifth answer ends the loop and also shows that the member name is matched in
// any letter case.
TEST_F(PairingTest, TransportFailuresAndEmptyAnswersKeepPolling) {
  Pairing p{"dc", "U", "", 900, 1};
  ASSERT_FALSE(
      dev_.Next(R"([{"path":"/api/v1/device/token","status":200,"body":"{\"tok","cut":true},
                            {"path":"/api/v1/device/token","status":200,"body":"not json"},
                            {"path":"/api/v1/device/token","status":200,"body":"{\"token\":\"\"}"},
                            {"path":"/api/v1/device/token","status":200,"body":"{}"},
                            {"path":"/api/v1/device/token","status":200,"body":"{\"Token\":\"t-2\"}"}])"));
  auto token = Wait(Context::Background(), p);
  // One second is enough before each of the five polls, so these failures do not lengthen the
  // interval the way slow_down does.
  for (size_t n = 1; n <= 5; ++n) Poll(1s, n);
  auto got = token.get();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, "t-2");
}

// Codes other than the pending and slow_down ones end the loop after a single poll. An
// expired_token from the service keeps the service's wording and is not turned into the loop's own
// expiry message.
TEST_F(PairingTest, OtherServiceErrorsEndTheFlowAtOnce) {
  struct Case {
    const char* answer;
    int status;
    std::string message;
  } cases[] = {
      {R"({"status":400,"body":"{\"error\":\"access_denied\",\"error_description\":\"refused\"}"})",
       400, "refused"},
      {R"({"status":400,"body":"{\"error\":\"expired_token\"}"})", 400,
       "server returned 400 expired_token"},
      {R"({"status":401,"body":"{\"error\":\"invalid_client\"}"})", 401,
       "server returned 401 invalid_client"},
      {R"({"status":500,"body":"<html>oops</html>"})", 500, "server returned 500 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Json answer = Json::parse(c.answer);
    answer["path"] = "/api/v1/device/token";
    ASSERT_FALSE(dev_.Next(answer.dump()));
    // The rows share one service and its request log, so the expected count starts from what
    // earlier rows left behind.
    size_t before = Polls();
    Pairing p{"dc", "U", "", 900, 5};
    auto token = Wait(Context::Background(), p);
    Poll(5s, before + 1);
    // Time is not moved again after the poll, so a loop that went on waiting would hang here.
    auto got = token.get();
    ASSERT_FALSE(got);
    const ApiError* api = As<ApiError>(got.error());
    ASSERT_NE(api, nullptr) << got.error().message();
    EXPECT_EQ(api->Status, c.status);
    EXPECT_EQ(got.error().message(), c.message);
    EXPECT_FALSE(Is(got.error(), errNotConnected));
  }
}

// The clock never advances in this test, so cancellation alone can wake the loop, and it must do
// so without sending a last poll.
TEST_F(PairingTest, CancellingDuringAWaitEndsAtOnce) {
  Pairing p{"dc", "U", "", 900, 5};
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  auto token = Wait(ctx, p);
  ASSERT_TRUE(clock_.AwaitWaiters(1));
  cancel();
  auto got = token.get();
  ASSERT_FALSE(got);
  EXPECT_TRUE(Is(got.error(), errCanceled));
  EXPECT_EQ(Polls(), 0u);
}

}  // namespace
}  // namespace bv
