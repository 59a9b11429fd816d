#include "platform/wine_host.h"

#include <yaml-cpp/yaml.h>

#include <exception>

namespace bv {

bool HostsWinePrefixes() { return true; }

std::optional<std::string> YamlString(std::string_view yaml,
                                      std::initializer_list<std::string_view> keys) {
  // Launchers write these files with a full YAML emitter, which quotes,
  // escapes and folds strings as it sees fit, so only a real YAML reader gets
  // the path right.
  try {
    YAML::Node node = YAML::Load(std::string(yaml));
    for (std::string_view key : keys) {
      if (!node.IsMap()) return std::nullopt;
      // A copy: assigning a node to another makes them one.
      YAML::Node next = node[std::string(key)];
      if (!next) return std::nullopt;
      node.reset(next);
    }
    if (!node.IsScalar() || node.Scalar().empty()) return std::nullopt;
    return node.Scalar();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace bv
