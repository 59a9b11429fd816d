// Small file helpers for the platform tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace bv::testing {

inline std::string ReadAll(const std::filesystem::path& path) {
  // Binary mode keeps line endings as they are on Windows. A file that can't be opened reads as an
  // empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Names in dir that start with prefix.
inline std::vector<std::string> EntriesStartingWith(const std::filesystem::path& dir,
                                                    const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms don't throw on file system errors: a folder that is missing or unreadable
  // gives an empty list, and an error on the way ends the loop with the names found so far.
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace bv::testing
