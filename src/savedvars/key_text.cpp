/*
 * Writes number keys as text, handling infinities and zero before AppendPlainNumber sees them.
 */
#include "savedvars/key_text.h"

#include <cmath>

#include "base/number_text.h"

namespace bv::savedvars {

std::string NumberKeyText(double key) {
  std::string text;
  AppendNumberKeyText(text, key);
  return text;
}

void AppendNumberKeyText(std::string& out, double key) {
  if (std::isinf(key)) {
    out += key > 0 ? "+Inf" : "-Inf";
  } else if (key == 0) {
    // -0 == 0 is true, so -0 lands here and loses its sign.
    out += '0';
  } else {
    AppendPlainNumber(out, key);
  }
}

}  // namespace bv::savedvars
