/*
 * Settles what the program starts with: a usable configuration, an acceptable service address and
 * the folders to search. Loading prefers starting on defaults to not starting, and tells a file
 * that cannot be read, which is left in place, from one with bad content, which is moved aside.
 * The address check returns its refusal and leaves the consequence to the caller. No state is held
 * here beyond the Config passed in.
 */
#include "app/startup.h"

#include <chrono>
#include <thread>

#include "app/url.h"
#include "base/loopback_host.h"
#include "base/quote.h"
#include "base/trim_slashes.h"
#include "discovery/discovery.h"
#include "platform/files.h"

namespace bv {

bool configMissing(const std::filesystem::path& folder) {
  std::error_code ec;
  // The error_code form does not throw. Links are followed, so a link whose target is gone counts
  // as missing.
  std::filesystem::file_status st = std::filesystem::status(folder / "companion.json", ec);
  return st.type() == std::filesystem::file_type::not_found;
}

Result<std::unique_ptr<Config>> loadConfigRecovering(const std::filesystem::path& folder,
                                                     Logger& log,
                                                     const std::function<void()>& pause) {
  // This load is try 1, so with kConfigReadTries at 5 there are at most four pauses, 800 ms in all
  // at the default 200 ms. Any other error ends the loop at once, since waiting does not mend bad
  // content.
  Result<std::unique_ptr<Config>> cfg = LoadConfig(folder);
  // Another program may hold the file for a moment (a virus scanner, a
  // backup): try again before giving up on it.
  for (int tries = 1; !cfg && Is(cfg.error(), errConfigUnreadable) && tries < kConfigReadTries;
       ++tries) {
    pause();
    cfg = LoadConfig(folder);
  }
  if (cfg) return cfg;
  if (Is(cfg.error(), errConfigUnreadable)) {
    // The content may be fine: start with the defaults and leave it alone.
    log.Log("config: " + cfg.error().message() + " (starting without it; it is kept as it is)");
    return DefaultsOverUnreadable(folder);
  }
  log.Log("config: " + cfg.error().message() + " (starting fresh)");
  std::error_code ec;
  // The result of the rename is not looked at, because the load after it shows whether a usable
  // configuration came of it. An earlier companion.json.bad is replaced.
  std::filesystem::rename(folder / "companion.json", folder / "companion.json.bad", ec);
  cfg = LoadConfig(folder);
  if (cfg) return cfg;
  // Still there: the folder did not let it be moved aside (read-only). Start
  // on the defaults rather than not at all, and leave the file alone.
  log.Log("config: " + cfg.error().message() + " (starting without it; it is kept as it is)");
  return DefaultsOverUnreadable(folder);
}

Result<std::unique_ptr<Config>> loadConfigRecovering(const std::filesystem::path& folder,
                                                     Logger& log) {
  return loadConfigRecovering(folder, log,
                              [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
}

// Neither outcome stops the start, and a folder with no leftovers logs nothing.
void removeLeftovers(const std::filesystem::path& folder, Logger& log) {
  Result<int> removed = RemoveStaleTemps(folder, "companion.json");
  if (!removed) {
    log.Log("leftover temporary files: " + removed.error().message());
  } else if (*removed > 0) {
    log.Log("removed " + std::to_string(*removed) +
            " leftover temporary file(s) of companion.json");
  }
}

Error checkServerAddress(std::string_view address) {
  std::optional<ParsedURL> url = ParseURL(address);
  // The host stays empty when the address does not parse, so the tests below can use it without
  // looking at url again.
  std::string host = url ? HostOf(*url) : "";
  if (!url || host.empty() || (url->scheme != "https" && url->scheme != "http")) {
    return Error::New("the service address " + Quote(address) + " is not an https address");
  }
  if (url->scheme == "http" && !IsLoopbackHost(host)) {
    return Error::New("the service address " + Quote(address) +
                      " uses plain http, which is only allowed for this computer (localhost, "
                      "127.0.0.1); use https");
  }
  return Error();
}

// Does not check the address: call checkServerAddress first, or an unusable one is saved.
void applyServer(Config& cfg, const std::string& server) {
  cfg.Server = std::string(TrimSlashes(server));
  (void)cfg.Save();
}

// Keeps a reference to cfg, which must outlive the returned function. The configured folders come
// first, and duplicates of the usual places are not removed.
std::function<std::vector<std::string>()> rootsOf(const Config& cfg) {
  return [&cfg] {
    std::vector<std::string> roots = cfg.WoWDirs();
    for (std::string& dir : DefaultWoWDirs()) roots.push_back(std::move(dir));
    return roots;
  };
}

}  // namespace bv
