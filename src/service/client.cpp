/*
 * Builds the client and carries its JSON POST requests. Upload compresses the record and hands it
 * to post, which sends it and passes the answer to DecodeAnswer; the decoder given by the caller
 * writes into the caller's own result.
 */
#include "service/client.h"

#include "base/gzip.h"
#include "base/json_writer.h"
#include "base/trim_slashes.h"
#include "service/answer.h"

namespace bv {

Client NewClient(std::string_view server, std::string_view version, const Clock& clock) {
  Client c;
  c.Server = std::string(TrimSlashes(server));
  c.Version = std::string(version);
  c.HTTP = std::make_shared<const HttpClient>(std::chrono::seconds(120));
  // Only the address is kept, so the clock must outlive the client.
  c.clock = &clock;
  return c;
}

std::string jsonBody(const std::map<std::string, std::string>& members) {
  JsonWriter w;
  w.BeginObject();
  for (const auto& [name, value] : members) {
    w.Key(name);
    w.String(value);
  }
  w.EndObject();
  return w.Take();
}

Error Client::post(const Context& ctx, std::string_view path, std::string_view token,
                   std::string_view body, bool compressed,
                   const std::function<Error(const Json&)>& decode) const {
  HttpRequest req;
  req.method = "POST";
  // Server has no trailing "/", so path must begin with one, as "/api/v1/sync" does.
  req.url = Server + std::string(path);
  req.headers.push_back({"Content-Type", "application/json"});
  req.headers.push_back({"User-Agent", userAgent()});
  if (compressed) req.headers.push_back({"Content-Encoding", "gzip"});
  if (!token.empty()) req.headers.push_back({"Authorization", "Bearer " + std::string(token)});
  req.body = body;
  // The same limit holds for every status, because apiError reads failure bodies too.
  req.body_limit = [](int) { return kMaxAnswer; };

  Result<HttpResponse> resp = HTTP->Do(ctx, req);
  if (!resp) return resp.error();
  // Checked before the status: a 401 whose body could not be read gives the read error, not
  // errNotConnected.
  if (resp->body_error) return resp->body_error;

  return DecodeAnswer(resp->status, resp->body, !token.empty(), decode);
}

Result<SyncResult> Client::Upload(const Context& ctx, std::string_view token,
                                  std::string_view body) const {
  Result<std::string> gz = GzipCompress(body);
  if (!gz) return Fail(gz.error());
  SyncResult result;
  Error err = post(ctx, "/api/v1/sync", token, *gz, true,
                   [&](const Json& json) { return Decode(json, result); });
  if (err) return Fail(err);
  return result;
}

}  // namespace bv
