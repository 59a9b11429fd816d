// Wine prefixes on disk as the discovery tests make them.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

namespace bv::testing {

// A prefix at path: drive_c and dosdevices, with one link in dosdevices for
// each drive given as its name ("c:") and its target.
inline void MakePrefix(
    const std::filesystem::path& prefix,
    std::initializer_list<std::pair<const char*, std::filesystem::path>> drives) {
  std::filesystem::create_directories(prefix / "drive_c");
  std::filesystem::create_directories(prefix / "dosdevices");
  for (const auto& [name, target] : drives)
    std::filesystem::create_directory_symlink(target, prefix / "dosdevices" / name);
}

// A system.reg whose 64-bit game key holds install_path (written escaped).
inline std::string SystemReg(const std::string& install_path) {
  std::string escaped;
  for (char c : install_path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return "WINE REGISTRY Version 2\n\n"
         "[Software\\\\Wow6432Node\\\\Blizzard Entertainment\\\\World of Warcraft] 1\n"
         "\"InstallPath\"=\"" +
         escaped + "\"\n";
}

}  // namespace bv::testing
