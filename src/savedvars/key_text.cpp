#include "savedvars/key_text.h"

#include <cmath>

#include "base/number_text.h"

namespace bv::savedvars {

std::string NumberKeyText(double key) {
  if (std::isinf(key)) return key > 0 ? "+Inf" : "-Inf";
  if (key == 0) return "0";
  std::string text;
  AppendPlainNumber(text, key);
  return text;
}

}  // namespace bv::savedvars
