/*
 * Builds per-user folder paths from the environment without creating or checking them. An absolute
 * XDG variable wins, then a non-empty $HOME plus the usual subfolder, otherwise the caller gets an
 * error.
 */
#include "platform/dirs.h"

#include <optional>
#include <string>

#include "base/path_text.h"
#include "platform/env.h"

namespace bv {

namespace {

// XDG: a relative $<variable> is invalid and is ignored.
Result<std::filesystem::path> xdgDir(const char* variable, const char* underHome) {
  std::optional<std::string> xdg = GetEnv(variable);
  if (xdg && !xdg->empty() && xdg->front() == '/') return PathFromUtf8(*xdg) / "Brisvane";
  std::optional<std::string> home = GetEnv("HOME");
  // With HOME=/home/u and no usable XDG_DATA_HOME, DataDir yields /home/u/.local/share/Brisvane.
  if (home && !home->empty()) return PathFromUtf8(*home) / underHome / "Brisvane";
  return Fail(std::string("neither $") + variable + " nor $HOME is set");
}

}  // namespace

Result<std::filesystem::path> ConfigDir() { return xdgDir("XDG_CONFIG_HOME", ".config"); }

Result<std::filesystem::path> DataDir() { return xdgDir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::string> ProgramDataDir() { return std::nullopt; }

}  // namespace bv
