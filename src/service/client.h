// The service client: every request to the web service.
//
// A Client is made once by NewClient and is read-only afterwards, so all
// tasks share it without a lock. Every operation blocks its task until it has
// an answer, fails, reaches the request time limit or the context ends. The
// client never retries; callers decide what a failure means.
//
// Failures: transport errors as the HTTP layer gives them; ApiError for a
// failing status (found with As<ApiError>); the sentinels of client_errors.h.
// No error text ever holds the device token.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/json_reader.h"
#include "service/api_error.h"
#include "service/client_errors.h"
#include "service/pairing.h"
#include "service/sync_result.h"
#include "platform/http.h"

namespace bv {

// Answers longer than this are cut; a JSON answer cut there fails to decode.
inline constexpr size_t kMaxAnswer = 1 << 20;
// Downloaded files longer than this are refused whole.
inline constexpr size_t kMaxDownload = size_t{64} << 20;

// A conditional download's result.
struct Download {
  // The file's bytes; absent after a 304 (unchanged) answer. A 200 answer
  // without content gives an empty, present body.
  std::optional<std::string> Body;
  // After 200 the answer's ETag exactly as sent (empty when missing), after
  // 304 the ETag that was offered.
  std::string ETag;
};

class Client {
 public:
  std::string Server;   // base address, no trailing "/"
  std::string Version;  // sent in the User-Agent
  std::shared_ptr<const HttpClient> HTTP;
  const Clock* clock = &RealClock();  // paces WaitForToken's polls

  // Sends one upload record (uncompressed JSON text) gzip-compressed with the
  // device token; gives the service's counts.
  Result<SyncResult> Upload(const Context& ctx, std::string_view token,
                            std::string_view body) const;

  // Asks the service for a pairing for a device of this display name.
  Result<Pairing> StartPairing(const Context& ctx, std::string_view name) const;
  // Polls until the service hands out the device token. Ends with the token,
  // a final service error, "the pairing code expired, try again", or the
  // context's error at a wait. Raises pairing.Interval on "slow_down".
  Result<std::string> WaitForToken(const Context& ctx, Pairing& pairing) const;

  // Conditional downloads of the community data (never with a token) and of
  // the plan (always with the device token).
  Result<Download> FetchData(const Context& ctx, std::string_view etag) const;
  Result<Download> FetchPlan(const Context& ctx, std::string_view token,
                             std::string_view etag) const;

  // Sends one JPEG to the user's gallery. errNotConnected, errGalleryFull, an
  // error wrapping errUnreadablePicture, an ApiError or a transport error.
  Error UploadScreenshot(const Context& ctx, std::string_view token, std::string_view jpeg,
                         std::string_view key, std::chrono::system_clock::time_point taken) const;

  // The framing shared by the JSON requests: POST to Server + path, decode a
  // 200 answer with `decode`, any other status into an ApiError, a 401 to a
  // request with a token into errNotConnected.
  Error post(const Context& ctx, std::string_view path, std::string_view token,
             std::string_view body, bool compressed,
             const std::function<Error(const Json&)>& decode) const;
  // Conditional GET of Server + path.
  Result<Download> fetchFile(const Context& ctx, std::string_view path, std::string_view token,
                             std::string_view etag) const;

 private:
  std::string userAgent() const { return "BrisvaneCompanion/" + Version; }
};

// `server` loses every trailing "/"; HTTP gets the 120-second request limit.
Client NewClient(std::string_view server, std::string_view version,
                 const Clock& clock = RealClock());

// The compact JSON text of an object of text members, keys in byte order.
std::string jsonBody(const std::map<std::string, std::string>& members);

}  // namespace bv
