// The process environment, as UTF-8 text (the wide API on Windows).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace bv {

// The variable's value; nothing when it is not set. A variable set to empty
// text gives empty text: the caller decides what that means.
std::optional<std::string> GetEnv(std::string_view name);

// Sets or removes a variable of this process (tests, child processes).
// Not safe while other threads read the environment.
[[nodiscard]] Error SetEnv(std::string_view name, std::string_view value);
[[nodiscard]] Error UnsetEnv(std::string_view name);

}  // namespace bv
