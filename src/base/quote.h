// Text in double quotes with escapes, for log lines that must show exactly
// what a name holds (blanks, quotes, control characters).
#pragma once

#include <string>
#include <string_view>

namespace bv {

// Backslashes and double quotes escaped, control characters as \n, \t,
// \xNN and the like, bytes that are not UTF-8 as \xNN; printable UTF-8 kept.
std::string Quote(std::string_view text);

}  // namespace bv
