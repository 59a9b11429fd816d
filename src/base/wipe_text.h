// Overwrites a text's bytes before it is dropped, so that a secret does not
// linger in freed memory. The writes go through a volatile pointer so that
// the compiler cannot leave them out as dead stores.
#pragma once

#include <string>

namespace bv {

inline void WipeText(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace bv
