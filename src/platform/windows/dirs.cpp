#include "platform/dirs.h"

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <string>

#include "base/path_text.h"
#include "platform/env.h"
#include "platform/windows/wide.h"

namespace bv {

Result<std::filesystem::path> ConfigDir() {
  std::optional<std::string> app_data = GetEnv("AppData");
  if (!app_data || app_data->empty()) return Fail("%AppData% is not set");
  return PathFromUtf8(*app_data) / "Brisvane";
}

Result<std::filesystem::path> DataDir() { return ConfigDir(); }

std::optional<std::string> ProgramDataDir() {
  // The variable first, as for the program-files folders: what the process
  // was started with, and what a test can point elsewhere.
  std::optional<std::string> dir = GetEnv("ProgramData");
  if (dir && !dir->empty()) return dir;
  PWSTR known = nullptr;
  dir.reset();
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &known)) &&
      known && *known) {
    dir = Narrow(known);
  }
  CoTaskMemFree(known);  // also when the call failed: it may have set it
  return dir;
}

}  // namespace bv
