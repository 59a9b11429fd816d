// Base64 with the standard alphabet and padding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bv {

std::string Base64Encode(std::string_view bytes);
// Nothing for text that is not canonical padded standard Base64.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace bv
