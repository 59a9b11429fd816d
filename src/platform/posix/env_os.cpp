/*
 * Passes environment reads and changes straight to the C library, with no check of the name
 * beforehand. Each string_view is first copied into a std::string because the C calls need a
 * terminating NUL.
 */
#include "platform/env_os.h"

#include <cerrno>
#include <cstdlib>

#include "platform/posix/posix_error.h"

namespace bv {

std::optional<std::string> SystemGetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Error SystemSetEnv(std::string_view name, std::string_view value) {
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
    return PosixError("set " + std::string(name), errno);
  }
  return Error();
}

Error SystemUnsetEnv(std::string_view name) {
  if (::unsetenv(std::string(name).c_str()) != 0) {
    return PosixError("unset " + std::string(name), errno);
  }
  return Error();
}

}  // namespace bv
