/*
 * Wraps the C environment calls, checking names first so that a bad one gives nullopt on reading
 * and an EINVAL error on changing.
 */
#include "platform/env.h"

#include <cerrno>
#include <cstdlib>

#include "platform/posix/posix_error.h"

namespace bv {
namespace {

// A NUL has to be refused because c_str() would end there: "PATH\0x" would silently act on PATH.
bool validName(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> GetEnv(std::string_view name) {
  if (!validName(name)) return std::nullopt;
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  // Copied because a later setenv or unsetenv may invalidate getenv's pointer.
  return std::string(value);
}

Error SetEnv(std::string_view name, std::string_view value) {
  if (!validName(name) || value.find('\0') != std::string_view::npos) {
    return PosixError("set " + std::string(name), EINVAL);
  }
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
    return PosixError("set " + std::string(name), errno);
  }
  return Error();
}

Error UnsetEnv(std::string_view name) {
  if (!validName(name)) return PosixError("unset " + std::string(name), EINVAL);
  if (::unsetenv(std::string(name).c_str()) != 0) {
    return PosixError("unset " + std::string(name), errno);
  }
  return Error();
}

}  // namespace bv
