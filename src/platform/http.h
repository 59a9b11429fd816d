// HTTP requests to the service, over libcurl on every target.
//
// One call sends a request with a body of known length and reads the answer,
// bound to a Context: cancelling the context aborts the request within a
// fraction of a second. Each request has an overall time limit (connecting
// and reading the whole answer together), and the answer body is read only up
// to a cap chosen by the caller per status. Redirects are not followed: a 3xx
// answer is handed back like any other status. Certificates are always checked
// against the system's trust store; there is no way to switch that off.
//
// Proxies: on Windows the user's system proxy setting, elsewhere the usual
// proxy variables; loopback addresses never go through a proxy.
//
// Thread-safe: one HttpClient serves all tasks; connections are kept and
// reused between requests where the server allows it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace bv {

// The request's time limit ran out; the transport error wraps this sentinel.
inline const Error errHttpTimeout = Error::New("request time limit reached");

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method;  // "GET" or "POST"
  std::string url;
  // Sent as given, one line each. The transport adds only Host and, with a
  // body, Content-Length.
  std::vector<HttpHeader> headers;
  std::string_view body;  // must stay valid during Do
  // How many bytes of the answer body to keep for a status; anything beyond
  // is not read. Null keeps nothing.
  std::function<size_t(int status)> body_limit;
};

struct HttpResponse {
  int status = 0;
  std::string status_text;  // "404 Not Found": the code, a blank, the reason
  std::vector<HttpHeader> headers;
  std::string body;       // at most body_limit(status) bytes
  bool body_cut = false;  // the answer had more body than the limit
  // Reading the body failed after the headers had arrived (connection cut,
  // time limit, cancellation); `body` holds what arrived before that.
  Error body_error;

  // The first header with that name in any letter case, or nullptr.
  const std::string* Header(std::string_view name) const;
};

class HttpClient {
 public:
  explicit HttpClient(std::chrono::milliseconds limit = std::chrono::seconds(120));
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and reads the answer. Fails when the address is not a
  // usable http(s) address, or when no answer headers arrived (no connection,
  // name lookup, TLS, time limit, cancellation); the error's text names the
  // method and address and never a header value. A cancelled context's error
  // and errHttpTimeout stay reachable through the returned error.
  Result<HttpResponse> Do(const Context& ctx, const HttpRequest& request) const;

  std::chrono::milliseconds limit() const { return limit_; }

  struct Session;

 private:
  std::unique_ptr<Session> Take() const;
  void Give(std::unique_ptr<Session> session) const;

  std::chrono::milliseconds limit_;
  mutable std::mutex mu_;
  mutable std::vector<std::unique_ptr<Session>> idle_;
};

// Status text for a code when the answer carried no reason phrase (HTTP/2).
std::string StatusText(int status);

}  // namespace bv
