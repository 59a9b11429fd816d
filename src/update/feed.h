// The release feed: one small JSON document per system, published beside its
// minisign signature as <server>/companion/<system>.json(.minisig). Its
// fields are described for publishers in docs/developers.md.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "update/version.h"

namespace bv {

// A feed longer than this is refused unread.
inline constexpr size_t kMaxFeedBytes = 64 << 10;
// A download stated or sent larger than this is refused.
inline constexpr uint64_t kMaxUpdateBytes = uint64_t{64} << 20;
// The summary is cut to this many bytes' worth of whole characters.
inline constexpr size_t kMaxSummary = 200;

struct Release {
  std::string system;  // "windows" or "linux"
  ReleaseVersion version;
  std::chrono::system_clock::time_point published;
  std::chrono::system_clock::time_point expires;
  std::string url;     // the download
  uint64_t size = 0;   // of the download, in bytes
  std::string sha256;  // of the download, 64 lower-case hexadecimal digits
  std::string notes;   // the release-notes page
  std::string summary;
  int rollout = 100;  // percent of installations offered it
};

// Decodes a feed's text. Every field is required but `summary` and
// `rollout`; each has one type, and a wrong one is an error naming it.
// Unknown members are ignored, so later feeds may add fields.
[[nodiscard]] Result<Release> ParseFeed(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" (UTC, whole seconds) and back.
[[nodiscard]] Result<std::chrono::system_clock::time_point> ParseUtcTime(std::string_view text);
std::string UtcTimeText(std::chrono::system_clock::time_point t);

// Whether an address may be used for an update's download or notes page:
// https, or plain http to this computer (localhost, 127.x.x.x, [::1]).
[[nodiscard]] Error CheckUpdateAddress(std::string_view what, std::string_view address);

}  // namespace bv
