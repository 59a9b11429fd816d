#include "platform/wine_host.h"

#include <yaml-cpp/yaml.h>

#include <exception>

namespace bv {

bool HostsWinePrefixes() { return true; }

std::optional<std::string> LutrisGamePrefix(std::string_view yaml) {
  // Lutris writes these files with a full YAML emitter, which quotes, escapes
  // and folds strings as it sees fit, so only a real YAML reader gets the
  // path right.
  try {
    const YAML::Node doc = YAML::Load(std::string(yaml));
    if (!doc.IsMap()) return std::nullopt;
    const YAML::Node game = doc["game"];
    if (!game || !game.IsMap()) return std::nullopt;
    const YAML::Node prefix = game["prefix"];
    if (!prefix || !prefix.IsScalar() || prefix.Scalar().empty()) return std::nullopt;
    return prefix.Scalar();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace bv
