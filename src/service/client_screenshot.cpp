// The screenshot upload request.
#include "service/client.h"

#include "base/ascii.h"

namespace bv {
namespace {

// Escapes text as a URL query component: letters, digits and "-_.~" stay, a
// blank becomes "+", every other byte "%XX".
std::string QueryEscape(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (IsAsciiAlnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

Error Client::UploadScreenshot(const Context& ctx, std::string_view token, std::string_view jpeg,
                               std::string_view key,
                               std::chrono::system_clock::time_point taken) const {
  // Whole seconds, rounded down, so times before 1970 are negative.
  int64_t seconds = std::chrono::floor<std::chrono::seconds>(taken.time_since_epoch()).count();
  HttpRequest req;
  req.method = "POST";
  req.url =
      Server + "/api/v1/screenshots?key=" + QueryEscape(key) + "&taken=" + std::to_string(seconds);
  req.headers.push_back({"Content-Type", "image/jpeg"});
  req.headers.push_back({"User-Agent", userAgent()});
  req.headers.push_back({"Authorization", "Bearer " + std::string(token)});
  req.body = jpeg;
  req.body_limit = [](int) { return kMaxAnswer; };

  Result<HttpResponse> resp = HTTP->Do(ctx, req);
  if (!resp) return resp.error();
  // A failure to read the answer is ignored: the status decides.
  switch (resp->status) {
    case 200:
      return Error();
    case 401:
      return errNotConnected;
    case 409:
      return errGalleryFull;
    case 413:
    case 422:
      return WrapText(errUnreadablePicture,
                      Error::New("server refused it (" + resp->status_text + ")"));
    default:
      return apiError(resp->status, resp->body);
  }
}

}  // namespace bv
