// Service addresses are stored, compared and joined without trailing "/", so
// that "https://x.example/" and "https://x.example" name the same service.
#pragma once

#include <string_view>

namespace bv {

// The address without any trailing "/"; nothing else is changed.
inline std::string_view TrimSlashes(std::string_view address) {
  while (address.ends_with('/')) address.remove_suffix(1);
  return address;
}

}  // namespace bv
