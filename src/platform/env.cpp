/*
 * Screens names and values here so that each system's own calls can rely on them; a bad name reads
 * as unset but fails a set or a removal.
 */
#include "platform/env.h"

#include "platform/env_os.h"

namespace bv {
namespace {

bool validName(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> GetEnv(std::string_view name) {
  if (!validName(name)) return std::nullopt;
  return SystemGetEnv(name);
}

Error SetEnv(std::string_view name, std::string_view value) {
  // An '=' may stand in a value, since the first one already ended the name.
  if (!validName(name) || value.find('\0') != std::string_view::npos) {
    return Error::New("set " + std::string(name) + ": not a valid name or value");
  }
  return SystemSetEnv(name, value);
}

Error UnsetEnv(std::string_view name) {
  if (!validName(name)) return Error::New("unset " + std::string(name) + ": not a valid name");
  return SystemUnsetEnv(name);
}

}  // namespace bv
