// Conditional downloads of the add-on's data files.
#include "service/client.h"

namespace bv {

Result<Download> Client::fetchFile(const Context& ctx, std::string_view path,
                                   std::string_view token, std::string_view etag) const {
  HttpRequest req;
  req.method = "GET";
  req.url = Server + std::string(path);
  req.headers.push_back({"User-Agent", userAgent()});
  if (!token.empty()) req.headers.push_back({"Authorization", "Bearer " + std::string(token)});
  if (!etag.empty()) req.headers.push_back({"If-None-Match", std::string(etag)});
  // Only a 200 answer's body is read; every other answer is judged by status.
  req.body_limit = [](int status) { return status == 200 ? kMaxDownload : 0; };

  Result<HttpResponse> resp = HTTP->Do(ctx, req);
  if (!resp) return Fail(resp.error());

  switch (resp->status) {
    case 304:
      return Download{std::nullopt, std::string(etag)};
    case 200: {
      if (resp->body_error) return Fail(resp->body_error);
      // A file cut at the limit must never be taken for the whole file.
      if (resp->body_cut) {
        return Fail(std::string(path) + ": the file is larger than " +
                    std::to_string(kMaxDownload >> 20) + " MiB");
      }
      const std::string* tag = resp->Header("ETag");
      return Download{std::move(resp->body), tag != nullptr ? *tag : std::string()};
    }
    default:
      if (resp->status == 401 && !token.empty()) return Fail(errNotConnected);
      return Fail(std::string(path) + ": server returned " + resp->status_text);
  }
}

Result<Download> Client::FetchData(const Context& ctx, std::string_view etag) const {
  return fetchFile(ctx, "/api/v1/data.lua", "", etag);
}

Result<Download> Client::FetchPlan(const Context& ctx, std::string_view token,
                                   std::string_view etag) const {
  return fetchFile(ctx, "/api/v1/plan.lua", token, etag);
}

}  // namespace bv
