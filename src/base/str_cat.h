// Joins texts into one string, sized once. Prefer it to chains of operator+
// that start with a literal: besides the copies, g++ 12 at -O2 warns falsely
// (-Wrestrict) about those.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace bv {

inline std::string StrCat(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (std::string_view part : parts) out.append(part);
  return out;
}

}  // namespace bv
