/*
 * Drives the development service over its HTTP control addresses. Open reads the port from a file
 * in the service's state folder, asks for a new copy and keeps the prefix it is given; the member
 * calls that script, inspect or approve then build their addresses on that prefix, so they need a
 * DevService that came from Open. Requests go through Call, which turns a transport failure, a
 * broken body or a status other than 200 into an Error, so callers check one result.
 */
#include "support/dev_service.h"

#include <chrono>
#include <fstream>

#include "base/path_text.h"
#include "platform/http.h"
#include "support/eventually.h"

namespace bv::testing {
namespace {

// Built on first use and kept until the process ends, so all copies share one client. C++ makes
// the initialisation of a local static safe when threads race to it.
const HttpClient& Http() {
  static HttpClient client(std::chrono::seconds(30));
  return client;
}

Result<int> ReadPort(const char* name) {
  std::ifstream in(PathFromUtf8(std::string(BV_DEVSERVICE_STATE) + "/" + name));
  int port = 0;
  // A missing or empty file, text that isn't a number, and zero or less all end here with the same
  // message.
  if (!(in >> port) || port <= 0) {
    return Fail(std::string("development service not running: no ") + name + " file in " +
                BV_DEVSERVICE_STATE);
  }
  return port;
}

Result<std::string> Call(const std::string& method, const std::string& url, const std::string& body,
                         const std::string& type = "application/json") {
  HttpRequest req;
  req.method = method;
  req.url = url;
  req.headers.push_back({"Content-Type", type});
  req.body = body;
  req.body_limit = [](int) { return size_t{64} << 20; };
  Result<HttpResponse> resp = Http().Do(Context::Background(), req);
  if (!resp) return Fail(resp.error());
  // Looked at before the status, because an answer cut off in its body can still carry a 200.
  if (resp->body_error) return Fail(resp->body_error);
  if (resp->status != 200) return Fail(url + ": " + resp->status_text + ": " + resp->body);
  // Moved explicitly: the body is a member of a local, and returning it plainly would copy it.
  return std::move(resp->body);
}

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for bytes above 127, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<DevService> DevService::Open(const std::string& options) {
  Result<int> port = ReadPort("port");
  if (!port) return Fail(port.error());
  Result<Json> opts = ParseJson(options);
  if (!opts) return Fail(opts.error());
  (*opts)["tokens"] = Json::array({kGoodToken});
  DevService dev;
  dev.root_ = "http://127.0.0.1:" + std::to_string(*port);
  Result<std::string> answer = Call("POST", dev.root_ + "/_control/new", opts->dump());
  if (!answer) return Fail(answer.error());
  Result<Json> json = ParseJson(*answer);
  if (!json) return Fail(json.error());
  dev.base_ = dev.root_ + (*json)["prefix"].get<std::string>();
  return dev;
}

// The HTTPS listener writes its own port file, so this fails when there is no such listener even
// though Open works.
Result<std::string> DevService::TlsBase() {
  Result<int> port = ReadPort("tls_port");
  if (!port) return Fail(port.error());
  return "https://127.0.0.1:" + std::to_string(*port);
}

Error DevService::Next(const std::string& entries) {
  Result<std::string> r = Call("POST", base_ + "/_control/next", entries);
  return r ? Error() : r.error();
}

Error DevService::SetState(const std::string& change) {
  Result<std::string> r = Call("POST", base_ + "/_control/state", change);
  return r ? Error() : r.error();
}

Error DevService::SetRelease(const std::string& change) {
  Result<std::string> r = Call("POST", base_ + "/_control/release", change);
  return r ? Error() : r.error();
}

Result<Json> DevService::Requests() const {
  Result<std::string> r = Call("GET", base_ + "/_control/requests", "");
  if (!r) return Fail(r.error());
  return ParseJson(*r);
}

Result<Json> DevService::AwaitRequests(size_t n) const {
  Result<Json> all;
  if (Eventually(
          [&] {
            all = Requests();
            // A failed request also ends the wait, and the error is then returned through `all` at
            // once instead of being hidden behind ten seconds of retries. More than n requests are
            // accepted too.
            return !all || all->size() >= n;
          },
          std::chrono::seconds(10), std::chrono::milliseconds(5))) {
    return all;
  }
  return Fail("the development service did not get " + std::to_string(n) + " requests");
}

Error DevService::Approve(const std::string& user_code, bool approve) const {
  Result<std::string> r =
      Call("POST", base_ + "/device/approve",
           "user_code=" + user_code + "&action=" + (approve ? "approve" : "deny"),
           "application/x-www-form-urlencoded");
  return r ? Error() : r.error();
}

// Headers are recorded as [name, value] pairs, so a header sent twice gives two values in the
// order recorded, and one that wasn't sent gives an empty list.
std::vector<std::string> HeaderValues(const Json& request, const std::string& name) {
  std::vector<std::string> out;
  for (const Json& pair : request.at("headers")) {
    if (EqualFold(pair.at(0).get<std::string>(), name))
      out.push_back(pair.at(1).get<std::string>());
  }
  return out;
}

}  // namespace bv::testing
