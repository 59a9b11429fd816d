// UTF-8 checks shared by the writers that must not pass bad bytes through.
#pragma once

#include <cstddef>
#include <string_view>

namespace bv {

// Length of the valid UTF-8 sequence of 2 to 4 bytes starting at s[i], or 0
// when the bytes there are not one (stray, cut, overlong, a surrogate, or
// above U+10FFFF). ASCII is not counted here: callers handle it first.
inline size_t Utf8SequenceLength(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  auto cont = [&](size_t k) { return k < s.size() && (at(k) & 0xC0) == 0x80; };
  unsigned c = at(i);
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    if ((c == 0xE0 && at(i + 1) < 0xA0) || (c == 0xED && at(i + 1) >= 0xA0)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    if ((c == 0xF0 && at(i + 1) < 0x90) || (c == 0xF4 && at(i + 1) >= 0x90)) return 0;
    return 4;
  }
  return 0;
}

}  // namespace bv
