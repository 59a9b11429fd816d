#include "platform/wine_host.h"

namespace bv {

// The game runs natively here; GameInstallPaths reads where it is.
bool HostsWinePrefixes() { return false; }

std::optional<std::string> YamlString(std::string_view, std::initializer_list<std::string_view>) {
  return std::nullopt;
}

}  // namespace bv
