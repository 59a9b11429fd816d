// Member names for table keys that are not strings.
#pragma once

#include <string>

namespace bv::savedvars {

// The shortest decimal text that reads back to the same double, in plain
// positional notation (1e21 gives a 1 and 21 zeros, 1e-7 gives 0.0000001);
// infinities give "+Inf" and "-Inf". Lua makes -0 and 0 one key, so -0 gives
// "0".
std::string NumberKeyText(double key);

}  // namespace bv::savedvars
