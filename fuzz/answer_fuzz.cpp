// libFuzzer target: the client's decoding of a service answer (status and
// body) into a SyncResult, a Pairing, the device token or an error. Never a
// crash; the decoder runs only for a 200 answer that is JSON; any other status
// gives errNotConnected (a 401 to a request with a token) or an ApiError of
// that status; and whatever is decoded survives being written as JSON and
// decoded again unchanged, so that nothing is read half or misread.
// Built by the "fuzz" preset:
//   build/fuzz/fuzz/answer_fuzz fuzz/corpus/answer_fuzz -max_len=16384
//
// An input is: one byte choosing the answer kind (low two bits) and whether
// the request carried a token (bit 2), one byte choosing the status, then the
// body.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "service/answer.h"
#include "service/api_error.h"
#include "service/client_errors.h"
#include "service/pairing.h"
#include "service/sync_result.h"

namespace {

using bv::Error;
using bv::Json;

// 200 comes up most, so that the decoders get most of the inputs.
constexpr int kStatuses[] = {200, 200, 200, 200, 200, 200, 200, 200, 401, 400, 403, 404,
                             409, 429, 500, 502, 503, 201, 204, 302, 304, 413, 422, 100};
constexpr size_t kStatusCount = sizeof(kStatuses) / sizeof(kStatuses[0]);

[[noreturn]] void fail(const char* what, std::string_view body, const Error& err) {
  std::fprintf(stderr, "%s\nbody: %.*s\nerror: %s\n", what, static_cast<int>(body.size()),
               body.data(), err.message().c_str());
  std::abort();
}

std::string encode(const bv::SyncResult& r) {
  bv::JsonWriter w;
  w.BeginObject();
  w.Key("characters");
  w.Int(r.Characters);
  w.Key("gold_points");
  w.Int(r.GoldPoints);
  w.Key("item_names");
  w.Int(r.ItemNames);
  w.Key("community");
  w.Bool(r.Community);
  w.Key("dashboard");
  w.String(r.Dashboard);
  w.EndObject();
  return w.Take();
}

std::string encode(const bv::Pairing& p) {
  bv::JsonWriter w;
  w.BeginObject();
  w.Key("device_code");
  w.String(p.DeviceCode);
  w.Key("user_code");
  w.String(p.UserCode);
  w.Key("verification_uri_complete");
  w.String(p.VerificationURI);
  w.Key("expires_in");
  w.Int(p.ExpiresIn);
  w.Key("interval");
  w.Int(p.Interval);
  w.EndObject();
  return w.Take();
}

std::string encodeToken(const std::string& token) {
  bv::JsonWriter w;
  w.BeginObject();
  w.Key("token");
  w.String(token);
  w.EndObject();
  return w.Take();
}

std::string encodeApiError(const bv::ApiError& api) {
  bv::JsonWriter w;
  w.BeginObject();
  w.Key("error");
  w.String(api.Code);
  w.Key("error_description");
  w.String(api.Description);
  w.EndObject();
  return w.Take();
}

bool same(const bv::SyncResult& a, const bv::SyncResult& b) {
  return a.Characters == b.Characters && a.GoldPoints == b.GoldPoints &&
         a.ItemNames == b.ItemNames && a.Community == b.Community && a.Dashboard == b.Dashboard;
}

bool same(const bv::Pairing& a, const bv::Pairing& b) {
  return a.DeviceCode == b.DeviceCode && a.UserCode == b.UserCode &&
         a.VerificationURI == b.VerificationURI && a.ExpiresIn == b.ExpiresIn &&
         a.Interval == b.Interval;
}

// The decoded record, written as the service would write it, decodes to the
// same record.
template <typename Record>
void checkRoundTrip(std::string_view body, const Record& decoded) {
  const std::string text = encode(decoded);
  Record back;
  Error err =
      bv::DecodeAnswer(200, text, false, [&](const Json& json) { return bv::Decode(json, back); });
  if (err) fail("a decoded answer, written again, does not decode", body, err);
  if (!same(decoded, back)) fail("a decoded answer changes on a round trip", body, err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int kind = data[0] & 3;
  const bool sent_token = data[0] & 4;
  const int status = kStatuses[data[1] % kStatusCount];
  const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);

  bv::SyncResult sync;
  bv::Pairing pairing;
  std::string token;
  int calls = 0;
  Error err = bv::DecodeAnswer(status, body, sent_token, [&](const Json& json) -> Error {
    ++calls;
    switch (kind) {
      case 0:
        return bv::Decode(json, sync);
      case 1:
        return bv::Decode(json, pairing);
      default:
        return bv::DecodeToken(json, token);
    }
  });

  if (status != 200) {
    if (calls != 0) fail("the decoder ran for a failing status", body, err);
    if (status == 401 && sent_token) {
      if (!bv::Is(err, bv::errNotConnected))
        fail("a 401 with a token is not errNotConnected", body, err);
      return 0;
    }
    const bv::ApiError* api = bv::As<bv::ApiError>(err);
    if (api == nullptr || api->Status != status || err.message().empty()) {
      fail("a failing status gives no ApiError of that status", body, err);
    }
    // What was read of the body reads back the same.
    bv::Error again = bv::apiError(status, encodeApiError(*api));
    const bv::ApiError* back = bv::As<bv::ApiError>(again);
    if (back == nullptr || back->Code != api->Code || back->Description != api->Description ||
        again.message() != err.message()) {
      fail("an ApiError changes on a round trip", body, err);
    }
    return 0;
  }

  const bool parses = static_cast<bool>(bv::ParseJson(body));
  if (calls != (parses ? 1 : 0))
    fail("the decoder must run once exactly when a 200 body is JSON", body, err);
  if (err) {
    if (err.message().rfind("decode answer: ", 0) != 0)
      fail("a decoding error without its prefix", body, err);
    return 0;
  }
  switch (kind) {
    case 0:
      checkRoundTrip(body, sync);
      break;
    case 1:
      checkRoundTrip(body, pairing);
      break;
    default: {
      std::string back;
      Error again = bv::DecodeAnswer(200, encodeToken(token), false,
                                     [&](const Json& json) { return bv::DecodeToken(json, back); });
      if (again || back != token) fail("a token changes on a round trip", body, again);
    }
  }
  return 0;
}
