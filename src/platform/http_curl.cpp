// The HTTP transport over libcurl's multi interface: the transfer is driven in
// short steps so that a cancelled context ends it within a step.
#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string>

#include "base/ascii.h"
#include "platform/http.h"
#include "platform/http_os.h"

namespace bv {

// One request at a time uses a session, between Take and Give. Either handle may be null here,
// when Take could create just one of them.
struct HttpClient::Session {
  CURLM* multi = nullptr;  // owns the connection cache
  CURL* easy = nullptr;
  ~Session() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
};

namespace {

// How long one step of the transfer may block before the context is looked at.
constexpr int kStepMillis = 50;
// Sessions given back beyond this many are closed: after six requests at once, four stay and two
// go.
constexpr size_t kIdleSessions = 4;
constexpr long kReadBuffer = 256 * 1024;

// A line holding just "\r\n" becomes empty, which OnHeader takes as the end of the headers.
std::string_view TrimLine(std::string_view s) {
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// State of one transfer, reached from libcurl's callbacks.
struct Transfer {
  // Borrowed from the caller of Do, like ctx; the transfer ends before Do returns.
  const HttpRequest* request = nullptr;
  const Context* ctx = nullptr;
  HttpResponse response;
  // Set at the blank line after a final status. Finish uses it to choose between a plain error and
  // an answer with a body_error.
  bool headers_done = false;
  size_t limit = 0;
};

// libcurl hands over one complete header line per call, the status line and the closing blank line
// included. Returning another count than n would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line = TrimLine(std::string_view(data, n));
  HttpResponse& r = t->response;
  if (line.starts_with("HTTP/")) {
    // A new status line: an earlier interim answer (1xx) is forgotten.
    r.status = 0;
    r.status_text.clear();
    r.headers.clear();
    // "HTTP/1.1 404 Not Found" gives 404 and "404 Not Found". "HTTP/2 404" has no second blank, so
    // StatusText supplies the phrase. Without a readable number the status stays 0.
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      std::string_view rest = line.substr(sp + 1);
      std::from_chars(rest.data(), rest.data() + rest.size(), r.status);
      size_t sp2 = rest.find(' ');
      std::string_view reason = sp2 == std::string_view::npos ? "" : TrimLine(rest.substr(sp2 + 1));
      r.status_text = reason.empty() ? StatusText(r.status)
                                     : std::to_string(r.status) + " " + std::string(reason);
    }
  } else if (line.empty()) {
    // Interim answers end with a blank line too, but body_limit is asked from status 200 on.
    if (r.status >= 200) {
      t->headers_done = true;
      t->limit = t->request->body_limit ? t->request->body_limit(r.status) : 0;
    }
  } else {
    // Split at the first colon, so that a value containing colons stays whole.
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      r.headers.push_back({std::string(TrimLine(line.substr(0, colon))),
                           std::string(TrimLine(line.substr(colon + 1)))});
    }
  }
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string& body = t->response.body;
  // With a limit of 10 and 8 bytes held, room is 2: a chunk of 5 keeps 2 and sets body_cut, while
  // a chunk of 2 fits and leaves it false. The min keeps the unsigned subtraction from wrapping.
  size_t room = t->limit - std::min(t->limit, body.size());
  if (n > room) {
    // Stop at the cap: libcurl ends the transfer with CURLE_WRITE_ERROR.
    body.append(data, room);
    t->response.body_cut = true;
    return 0;
  }
  body.append(data, n);
  return n;
}

// A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which catches a cancellation
// while curl_multi_perform is still at work.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->ctx->Done() ? 1 : 0;
}

std::string Describe(const HttpRequest& request) {
  return request.method + " \"" + request.url + "\"";
}

// A detail text that is not empty wins over libcurl's general text for the code. The cause goes
// underneath the message, so callers can still find the context's error or errHttpTimeout.
Error TransferError(const HttpRequest& request, CURLcode code, const char* detail,
                    const Error& cause) {
  std::string text = (detail != nullptr && *detail != '\0') ? detail : curl_easy_strerror(code);
  std::string message = Describe(request) + ": " + text;
  if (cause) return Error(std::make_shared<const ErrorData>(message, cause.data()));
  return Error::New(message);
}

// Checks the address before anything is sent: scheme http or https, a host,
// nothing libcurl would have to guess.
Error CheckAddress(const std::string& url) {
  CURLU* u = curl_url();
  if (u == nullptr) return Error::New("out of memory");
  // With no flags set, the parser refuses an address without a scheme instead of guessing one. The
  // scheme test further down is for those libcurl can parse but this client does not use, such as
  // ftp.
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
  std::string scheme;
  if (rc == CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
      scheme = part;
      curl_free(part);
    }
  }
  curl_url_cleanup(u);
  if (rc != CURLUE_OK) {
    return Error::New("invalid address \"" + url + "\": " + curl_url_strerror(rc));
  }
  if (scheme != "http" && scheme != "https") {
    return Error::New("invalid address \"" + url + "\": unsupported scheme");
  }
  return Error();
}

std::string SchemeOf(const std::string& url) {
  size_t p = url.find("://");
  return p == std::string::npos ? "" : AsciiLowered(std::string_view(url).substr(0, p));
}

// The caller's headers, and empty values that keep libcurl from adding its
// own: no 100-continue round trip, and no headers besides the caller's.
curl_slist* HeaderList(const HttpRequest& request) {
  // curl_slist_append copies the text, so the temporary strings may go; the list itself belongs to
  // Do, which frees it after the transfer.
  curl_slist* headers = nullptr;
  for (const HttpHeader& h : request.headers) {
    headers = curl_slist_append(headers, (h.name + ": " + h.value).c_str());
  }
  headers = curl_slist_append(headers, "Expect:");
  headers = curl_slist_append(headers, "Accept:");
  return headers;
}

// Everything but the method: address, security, proxy, time limit, and the
// callbacks that fill t.
void SetTransferOptions(CURL* easy, Transfer* t, curl_slist* headers, char* detail,
                        std::chrono::milliseconds limit) {
  // libcurl copies the string options, so ca and proxy may be locals here. It keeps bare pointers
  // to t, headers and detail, which must outlive the transfer.
  const HttpRequest& request = *t->request;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Without signals libcurl can run on several threads at once.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate names the host; VERIFYPEER alone checks just who
  // issued it.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, CurlSslOptions());
  char* builtin = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &builtin) != CURLE_OK) builtin = nullptr;
  // An empty result leaves libcurl's own certificate setting in force.
  std::string ca = CurlCaFile(builtin != nullptr ? builtin : "");
  if (!ca.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
  // Fewer, larger reads: large downloads are much faster, above all under Wine.
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBuffer);
  // Counts from the start of the transfer to its last byte; libcurl reads 0 as no limit.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
  // libcurl calls OnProgress only while this is 0.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, t);

  ProxySetting proxy = SystemProxy(SchemeOf(request.url));
  if (!proxy.proxy.empty()) curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str());
  // Set even when empty, since an unset option would let libcurl read the no_proxy variable
  // itself.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
}

void SetMethod(CURL* easy, const HttpRequest& request) {
  // A GET returns early, so a body in the request is not sent.
  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (request.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
  } else {
    // Replaces just the method's word; the body options below still make libcurl send it the way
    // it sends a POST.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // An empty body needs a valid pointer too, or libcurl reads from stdin.
  static const char kEmpty[] = "";
  // The explicit size lets the body hold NUL bytes and lack a terminator. libcurl does not copy
  // the body, hence the rule that it stays valid during Do.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.empty() ? kEmpty : request.body.data());
}

struct Outcome {
  CURLcode code = CURLE_OK;
  // Kept apart from code: a transfer stopped between two steps has no libcurl result, and code is
  // still CURLE_OK.
  bool canceled = false;
};

// Runs the transfer in steps of kStepMillis, looking at the context between
// them.
Outcome Perform(CURLM* multi, CURL* easy, const Context& ctx) {
  Outcome out;
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    out.code = CURLE_FAILED_INIT;
    return out;
  }
  int running = 1;
  while (true) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      out.code = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      // The multi handle carries this one transfer, so the finished message is its own. It must be
      // read before the handle is removed, which discards it.
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) out.code = msg->data.result;
      }
      break;
    }
    // Looked at after the test for completion, so an answer that finished in the last step is kept
    // although the context was cancelled meanwhile.
    if (ctx.Done()) {
      out.canceled = true;
      break;
    }
    // Returns early when a socket is ready, so the step length delays the look at the context and
    // not the data.
    curl_multi_poll(multi, nullptr, 0, kStepMillis, nullptr);
  }
  // Needed before the easy handle can be used again; the connection stays in the multi handle's
  // cache for the next request.
  curl_multi_remove_handle(multi, easy);
  return out;
}

// The answer, or the error; an error after the headers stays with the answer
// as its body_error.
Result<HttpResponse> Finish(Transfer t, Outcome outcome, const char* detail) {
  const HttpRequest& request = *t.request;
  Error ctx_err = t.ctx->Err();
  if (outcome.code == CURLE_ABORTED_BY_CALLBACK && ctx_err) outcome.canceled = true;

  Error err;
  if (outcome.canceled) {
    // The code may be CURLE_OK here, whose text would say "no error", so the context's message is
    // passed as the detail.
    err = TransferError(request, outcome.code, ctx_err.message().c_str(), ctx_err);
  } else if (outcome.code == CURLE_WRITE_ERROR && t.response.body_cut) {
    err = Error();  // stopped at the caller's cap: the answer is as wanted
  } else if (outcome.code == CURLE_OPERATION_TIMEDOUT) {
    err = TransferError(request, outcome.code, detail, errHttpTimeout);
  } else if (outcome.code != CURLE_OK) {
    err = TransferError(request, outcome.code, detail, Error());
  }
  if (!err) return std::move(t.response);
  // A time limit reached while connecting fails the call; the same limit halfway through a 200
  // answer's body gives that answer, the bytes so far and a body_error.
  if (!t.headers_done) return Fail(err);
  t.response.body_error = err;
  return std::move(t.response);
}

void GlobalInit() {
  static std::once_flag once;
  // libcurl wants its global setup done before other calls; each client's constructor comes
  // through here, and later ones find it done.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

}  // namespace

const std::string* HttpResponse::Header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    if (EqualsIgnoringAsciiCase(h.name, name)) return &h.value;
  }
  return nullptr;
}

HttpClient::HttpClient(std::chrono::milliseconds limit) : limit_(limit) { GlobalInit(); }

// Defined here because destroying idle_ needs the complete Session type.
HttpClient::~HttpClient() = default;

std::unique_ptr<HttpClient::Session> HttpClient::Take() const {
  {
    std::lock_guard lock(mu_);
    if (!idle_.empty()) {
      // The session given back last goes out first, as its connections are the likeliest to be
      // still open.
      auto s = std::move(idle_.back());
      idle_.pop_back();
      return s;
    }
  }
  auto s = std::make_unique<Session>();
  s->multi = curl_multi_init();
  s->easy = curl_easy_init();
  // The session's destructor frees whichever handle was created.
  if (s->multi == nullptr || s->easy == nullptr) return nullptr;
  return s;
}

void HttpClient::Give(std::unique_ptr<Session> session) const {
  std::lock_guard lock(mu_);
  // When the list is full, the session is destroyed with the parameter, closing its connections.
  if (idle_.size() < kIdleSessions) idle_.push_back(std::move(session));
}

Result<HttpResponse> HttpClient::Do(const Context& ctx, const HttpRequest& request) const {
  // Both checks come before Take, so a bad address or an already cancelled context costs no
  // session.
  if (Error err = CheckAddress(request.url)) return Fail(err);
  if (Error err = ctx.Err())
    return Fail(TransferError(request, CURLE_OK, err.message().c_str(), err));

  std::unique_ptr<Session> session = Take();
  if (!session) return Fail(Describe(request) + ": cannot start a transfer");
  CURL* easy = session->easy;
  // Drops the previous request's options, among them pointers to variables of a Do call that has
  // returned. Cached connections survive.
  curl_easy_reset(easy);

  Transfer t;
  t.request = &request;
  t.ctx = &ctx;
  char detail[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = HeaderList(request);
  SetTransferOptions(easy, &t, headers, detail, limit_);
  SetMethod(easy, request);

  Outcome outcome = Perform(session->multi, easy, ctx);
  curl_slist_free_all(headers);
  // detail ends with this call while the handle lives on, and libcurl could still write to the
  // buffer later, even during cleanup. This comes before Give, after which another thread may own
  // the session.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  Give(std::move(session));
  return Finish(std::move(t), outcome, detail);
}

std::string StatusText(int status) {
  const char* reason = "";
  switch (status) {
    case 100:
      reason = "Continue";
      break;
    case 200:
      reason = "OK";
      break;
    case 201:
      reason = "Created";
      break;
    case 202:
      reason = "Accepted";
      break;
    case 204:
      reason = "No Content";
      break;
    case 206:
      reason = "Partial Content";
      break;
    case 301:
      reason = "Moved Permanently";
      break;
    case 302:
      reason = "Found";
      break;
    case 303:
      reason = "See Other";
      break;
    case 304:
      reason = "Not Modified";
      break;
    case 307:
      reason = "Temporary Redirect";
      break;
    case 308:
      reason = "Permanent Redirect";
      break;
    case 400:
      reason = "Bad Request";
      break;
    case 401:
      reason = "Unauthorized";
      break;
    case 403:
      reason = "Forbidden";
      break;
    case 404:
      reason = "Not Found";
      break;
    case 405:
      reason = "Method Not Allowed";
      break;
    case 408:
      reason = "Request Timeout";
      break;
    case 409:
      reason = "Conflict";
      break;
    case 410:
      reason = "Gone";
      break;
    case 413:
      reason = "Request Entity Too Large";
      break;
    case 415:
      reason = "Unsupported Media Type";
      break;
    case 422:
      reason = "Unprocessable Entity";
      break;
    case 429:
      reason = "Too Many Requests";
      break;
    case 500:
      reason = "Internal Server Error";
      break;
    case 501:
      reason = "Not Implemented";
      break;
    case 502:
      reason = "Bad Gateway";
      break;
    case 503:
      reason = "Service Unavailable";
      break;
    case 504:
      reason = "Gateway Timeout";
      break;
    default:
      break;
  }
  // 404 gives "404 Not Found"; a code without a case gives its number and the blank.
  return std::to_string(status) + " " + reason;
}

}  // namespace bv
