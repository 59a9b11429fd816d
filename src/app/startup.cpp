#include "app/startup.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "companion/discovery.h"

namespace bv {

std::string trimSlashes(std::string address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

bool configMissing(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::status(folder / "companion.json", ec);
  return st.type() == std::filesystem::file_type::not_found;
}

Result<std::unique_ptr<Config>> loadConfigRecovering(const std::filesystem::path& folder,
                                                     Logger& log,
                                                     const std::function<void()>& pause) {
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
  std::filesystem::rename(folder / "companion.json", folder / "companion.json.bad", ec);
  return LoadConfig(folder);
}

Result<std::unique_ptr<Config>> loadConfigRecovering(const std::filesystem::path& folder,
                                                     Logger& log) {
  return loadConfigRecovering(folder, log,
                              [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
}

void applyServer(Config& cfg, const std::string& server) {
  cfg.Server = trimSlashes(server);
  (void)cfg.Save();
}

std::function<std::vector<std::string>()> rootsOf(const Config& cfg) {
  return [&cfg] {
    std::vector<std::string> roots = cfg.WoWDirs;
    for (std::string& dir : DefaultWoWDirs()) roots.push_back(std::move(dir));
    return roots;
  };
}

}  // namespace bv
