#include "platform/dirs.h"

#include <optional>
#include <string>

#include "base/path_text.h"
#include "platform/env.h"

namespace bv {

Result<std::filesystem::path> ConfigDir() {
  std::optional<std::string> app_data = GetEnv("AppData");
  if (!app_data || app_data->empty()) return Fail("%AppData% is not set");
  return PathFromUtf8(*app_data) / "Brisvane";
}

Result<std::filesystem::path> DataDir() { return ConfigDir(); }

}  // namespace bv
