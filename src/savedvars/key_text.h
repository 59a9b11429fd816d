// Member names for table keys that are not strings.
#pragma once

#include <cstdint>
#include <string>

namespace bv::savedvars {

// The shortest decimal text that reads back to the same double, in plain
// positional notation (1e21 gives a 1 and 21 zeros, 1e-7 gives 0.0000001);
// infinities give "+Inf" and "-Inf". Lua makes -0 and 0 one key, so -0 gives
// "0".
std::string NumberKeyText(double key);
// The same text appended to out.
void AppendNumberKeyText(std::string& out, double key);

// Whether a number key is a positive whole number that fits a 64-bit
// integer, and so may be a list's index (*index: that integer).
inline bool IsListIndex(double key, int64_t* index) {
  if (!(key >= 1 && key < 9223372036854775808.0)) return false;
  auto whole = static_cast<int64_t>(key);
  if (static_cast<double>(whole) != key) return false;
  *index = whole;
  return true;
}

}  // namespace bv::savedvars
