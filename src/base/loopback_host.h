// Whether a URL's host names this computer: plain http is allowed only there.
#pragma once

#include <string_view>

namespace bv {

// "localhost" (in any case), "[::1]", or a dotted IPv4 address whose first
// number is 127 (four decimal numbers up to 255).
bool IsLoopbackHost(std::string_view host);

}  // namespace bv
