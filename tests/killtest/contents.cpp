#include "killtest/contents.h"

#include <cstdint>

#include "base/sha256.h"

namespace bv::killtest {

void ApplyConfigVariant(Config& cfg, int variant) {
  cfg.ClearUploaded();
  for (int i = 0; i < 40; ++i) {
    std::string path = "C:\\World of Warcraft\\_retail_\\WTF\\Account\\ACCOUNT" +
                       std::to_string(i) + "\\SavedVariables\\Brisvane.lua";
    cfg.SetUploaded(path, Sha256Hex(std::to_string(variant) + ":" + path));
  }
}

std::string DataVariant(int variant) {
  // Lua comment lines of letters from a generator seeded by the variant:
  // cheap to make, also in a sanitizer build, and different all through.
  constexpr size_t kSize = 3'000'000;
  constexpr size_t kLine = 72;
  std::string out = "-- community data, variant " + std::to_string(variant) + "\n";
  size_t start = out.size();
  out.resize(kSize);
  uint32_t x = 2166136261u ^ static_cast<uint32_t>(variant * 16777619);
  for (size_t i = start; i < kSize; ++i) {
    size_t column = (i - start) % kLine;
    if (column < 3) {
      out[i] = "-- "[column];
    } else if (column == kLine - 1) {
      out[i] = '\n';
    } else {
      x = x * 1664525u + 1013904223u;
      out[i] = static_cast<char>('a' + (x >> 24) % 26);
    }
  }
  return out;
}

}  // namespace bv::killtest
