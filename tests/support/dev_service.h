// Tests' handle on the local development service (tools/devservice), which
// the test run starts once (CTest fixture "devservice"). Each DevService is a
// fresh, isolated copy of the service under its own address prefix, so tests
// can run in parallel and script answers without seeing each other.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/json_reader.h"

namespace bv::testing {

// The device token that every copy accepts from the start.
inline constexpr char kGoodToken[] = "good-token-5f2c";

class DevService {
 public:
  // Makes a new copy; `options` is a JSON object (auto_approve, interval,
  // expires_in, gallery_limit, data_lua, plan_lua, tokens).
  static Result<DevService> Open(const std::string& options = "{}");

  // http://127.0.0.1:<port>/t/<id>, the copy's base address.
  const std::string& base() const { return base_; }
  // Queues scripted answers: a JSON object or array of objects with
  // path, status, body, headers, content_type, delay_ms, cut (true: mid-answer,
  // "request": before any answer), pad_to, times.
  Error Next(const std::string& entries);
  Error SetState(const std::string& change);
  // Replaces the files served under /companion/: {"files": {name: text},
  // "files_b64": {...}, "signatures": [{"file", "key", "legacy",
  // "trusted_comment", "as"}]}; a feed without its own .minisig is signed
  // with the tests' key when fetched.
  Error SetRelease(const std::string& change);
  // Every API request received, oldest first.
  Result<Json> Requests() const;
  // Waits (for real, bounded) until at least n API requests have arrived.
  Result<Json> AwaitRequests(size_t n) const;
  // Posts the approval page's form for a user code.
  Error Approve(const std::string& user_code, bool approve = true) const;

  // The address of the HTTPS listener (self-signed certificate), Linux only.
  static Result<std::string> TlsBase();

 private:
  std::string root_;  // http://127.0.0.1:<port>
  std::string base_;
};

// Values of a recorded request's header, in any letter case.
std::vector<std::string> HeaderValues(const Json& request, const std::string& name);

}  // namespace bv::testing
