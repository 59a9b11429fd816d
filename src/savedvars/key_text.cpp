#include "savedvars/key_text.h"

#include <charconv>
#include <cmath>

namespace bv::savedvars {

std::string NumberKeyText(double key) {
  if (std::isinf(key)) return key > 0 ? "+Inf" : "-Inf";
  if (key == 0) return "0";
  // The longest fixed form is a subnormal: "0." and some 340 digits.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, key, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

}  // namespace bv::savedvars
