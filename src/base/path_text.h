// Paths are UTF-8 text inside the program. These convert at the edges without
// ever going through the ANSI code page on Windows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace bv {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string PathToUtf8(const std::filesystem::path& path) {
  std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

// Joins UTF-8 path texts with the system's separator.
std::string JoinPath(std::string_view base, std::string_view name);

}  // namespace bv
