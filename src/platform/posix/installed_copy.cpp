#include "platform/installed_copy.h"

namespace bv {

// A Linux install is the package manager's or the player's own.
bool IsInstalledCopy() { return false; }

bool InstallerRunning() { return false; }

Error StartDetached(const std::filesystem::path&, const std::vector<std::string>&) {
  return Error::New("this system's copies are not replaced by the program");
}

}  // namespace bv
