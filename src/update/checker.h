// One look at the release feed, and fetching the download it names.
//
// Check fetches <server>/companion/<system>.json and its .minisig (no token,
// no cookie; the User-Agent carries the version), and accepts the feed only
// when all of this holds, in this order: the feed is at most kMaxFeedBytes;
// its signature is minisign's pre-hashed form by a trusted key; the trusted
// comment names the feed ("file:windows.json" among its fields); the JSON
// decodes with every field of its type; it is for this system; it has not
// expired; its addresses are https (plain http only to this computer) and
// the download's stated size is at most kMaxUpdateBytes; its version is not
// lower than the highest one seen in a verified feed before. Only then is its
// version remembered as the highest seen. A release newer than the running
// one is offered when this installation's rollout number is below the
// feed's percentage.
//
// Every call logs exactly one line, whatever its outcome. Thread-safe as far
// as the memory given is: the program calls it from one task.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/logger.h"
#include "platform/http.h"
#include "update/feed.h"
#include "update/minisign.h"

namespace bv {

// What the checker keeps between runs; the program keeps it in its
// configuration.
class UpdateMemory {
 public:
  virtual ~UpdateMemory() = default;
  // The highest version of any verified feed; empty when none was seen.
  virtual std::string HighestSeen() const = 0;
  // Remembers and saves it; a failed save only weakens the next run.
  virtual void SetHighestSeen(const std::string& version) = 0;
  // This installation's number from 0 to 99, made at random once and kept.
  virtual int RolloutNumber() = 0;
};

struct UpdateSettings {
  std::string server;   // the service's base address, no trailing "/"
  std::string system;   // "windows" or "linux": names the feed
  std::string running;  // the running release number
  std::string version;  // the text sent in the User-Agent
  std::vector<MinisignKey> keys;
  std::chrono::milliseconds feedLimit = std::chrono::seconds(30);
  std::chrono::milliseconds downloadLimit = std::chrono::minutes(15);
};

class UpdateChecker {
 public:
  UpdateChecker(UpdateSettings settings, UpdateMemory& memory, std::shared_ptr<Logger> log,
                const Clock& clock = RealClock());

  // The newer release offered to this installation; nothing when the feed
  // has none for it; an error when the feed could not be fetched or was
  // refused.
  Result<std::optional<Release>> Check(const Context& ctx);

  // Fetches the release's download and keeps it at `path` once its size
  // and SHA-256 are the feed's: the bytes are checked in memory, then
  // written under a temporary name in path's folder and renamed. Reads at
  // most the stated size (never more than kMaxUpdateBytes); on any failure
  // nothing is left at path or beside it. Logs one line.
  Error Download(const Context& ctx, const Release& release, const std::filesystem::path& path);

  const std::string& FeedName() const { return feedName_; }

 private:
  Result<std::string> fetch(const Context& ctx, const HttpClient& http, const std::string& url,
                            size_t limit) const;
  Result<std::optional<Release>> check(const Context& ctx);
  Error download(const Context& ctx, const Release& release, const std::filesystem::path& path);

  UpdateSettings settings_;
  UpdateMemory& memory_;
  std::shared_ptr<Logger> log_;
  const Clock& clock_;
  std::string feedName_;  // "windows.json"
  HttpClient feedHttp_;
  HttpClient downloadHttp_;
};

}  // namespace bv
