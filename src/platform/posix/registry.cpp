#include "platform/registry.h"

namespace bv {

// No registry here. Wine prefixes keep theirs as text files; reading those
// belongs to discovery, not to this seam.
std::vector<std::string> GameInstallPaths() { return {}; }

}  // namespace bv
