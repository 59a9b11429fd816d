#include "platform/dirs.h"

#include <optional>
#include <string>

#include "base/path_text.h"
#include "platform/env.h"

namespace bv {

Result<std::filesystem::path> ConfigDir() {
  // XDG: a relative $XDG_CONFIG_HOME is invalid and is ignored.
  std::optional<std::string> xdg = GetEnv("XDG_CONFIG_HOME");
  if (xdg && !xdg->empty() && xdg->front() == '/') return PathFromUtf8(*xdg) / "Brisvane";
  std::optional<std::string> home = GetEnv("HOME");
  if (home && !home->empty()) return PathFromUtf8(*home) / ".config" / "Brisvane";
  return Fail("neither $XDG_CONFIG_HOME nor $HOME is set");
}

}  // namespace bv
