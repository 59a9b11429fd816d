// The device authorization flow: start a pairing, then poll for the token.
#include <algorithm>

#include "service/answer.h"
#include "service/client.h"

namespace bv {
namespace {

// Service-given seconds are clamped so that time arithmetic cannot overflow.
constexpr int64_t kMaxSeconds = int64_t{1} << 31;

Clock::Duration Seconds(int64_t s) {
  return std::chrono::seconds(std::clamp<int64_t>(s, -kMaxSeconds, kMaxSeconds));
}

}  // namespace

Result<Pairing> Client::StartPairing(const Context& ctx, std::string_view name) const {
  Pairing pairing;
  Error err = post(ctx, "/api/v1/device/start", "", jsonBody({{"name", std::string(name)}}), false,
                   [&](const Json& json) { return Decode(json, pairing); });
  if (err) return Fail(err);
  if (pairing.Interval < 1) pairing.Interval = 5;
  return pairing;
}

Result<std::string> Client::WaitForToken(const Context& ctx, Pairing& pairing) const {
  const Clock::TimePoint deadline = clock->Now() + Seconds(pairing.ExpiresIn);
  const std::string body = jsonBody({{"device_code", pairing.DeviceCode}});
  while (true) {
    if (!SleepFor(ctx, *clock, Seconds(pairing.Interval))) return Fail(ctx.Err());

    std::string token;
    Error err = post(ctx, "/api/v1/device/token", "", body, false,
                     [&](const Json& json) { return DecodeToken(json, token); });
    if (!err && !token.empty()) return token;
    if (const ApiError* api = As<ApiError>(err)) {
      if (api->Code == "slow_down") {
        pairing.Interval = std::min(pairing.Interval, kMaxSeconds) + 5;
      } else if (api->Code != "authorization_pending") {
        return Fail(err);
      }
    }
    // Anything else (no connection, a time-out, an undecodable answer, no
    // token yet) keeps the flow going until the deadline.
    if (clock->Now() > deadline) return Fail("the pairing code expired, try again");
  }
}

}  // namespace bv
