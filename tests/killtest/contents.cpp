#include "killtest/contents.h"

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
  const std::string v = std::to_string(variant);
  std::string out;
  out.reserve(3'200'000);
  out += "-- community data, variant " + v + "\nBrisvaneCommunityData = {\n";
  for (int i = 0; i < 40000; ++i) {
    out += "  [" + std::to_string(i) + "] = {name = \"v" + v + "-entry-" + std::to_string(i) +
           "\", score = " + std::to_string((i * 7919 + variant * 104729) % 1000003) +
           ", note = \"variant " + v + "\"},\n";
  }
  out += "}\n";
  return out;
}

}  // namespace bv::killtest
