// Handing a web address or a file to the desktop's default handler.
#pragma once

#include <string>

namespace bv {

// Opens target (an address or a file path) without waiting for it; true when
// the desktop accepted the request. Windows: ShellExecuteW "open". Elsewhere:
// xdg-open, started directly (no shell), target as its single argument.
bool ShellOpen(const std::string& target);

}  // namespace bv
