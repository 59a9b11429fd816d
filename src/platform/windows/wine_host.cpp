#include "platform/wine_host.h"

namespace bv {

// The game runs natively here; GameInstallPaths reads where it is.
bool HostsWinePrefixes() { return false; }

std::optional<std::string> LutrisGamePrefix(std::string_view) { return std::nullopt; }

}  // namespace bv
