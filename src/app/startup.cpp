#include "app/startup.h"

#include <system_error>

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
                                                     Logger& log) {
  Result<std::unique_ptr<Config>> cfg = LoadConfig(folder);
  if (cfg) return cfg;
  log.Log("config: " + cfg.error().message() + " (starting fresh)");
  std::error_code ec;
  std::filesystem::rename(folder / "companion.json", folder / "companion.json.bad", ec);
  return LoadConfig(folder);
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
