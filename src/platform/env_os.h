// What the environment functions (platform/env.cpp) ask of the system, for
// a name already checked (not empty, no '=' or NUL) and a value without NUL:
// one source per OS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace bv {

std::optional<std::string> SystemGetEnv(std::string_view name);
[[nodiscard]] Error SystemSetEnv(std::string_view name, std::string_view value);
// Removing a variable that is not set is no error.
[[nodiscard]] Error SystemUnsetEnv(std::string_view name);

}  // namespace bv
