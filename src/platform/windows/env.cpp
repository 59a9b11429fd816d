/*
 * Reads, sets and removes variables of the process environment, converting between UTF-8 and
 * Windows wide text. Names are checked before each call, and an unset variable is kept apart from
 * one set to empty text.
 */
#include "platform/env.h"

#include <windows.h>

#include "platform/windows/wide.h"
#include "platform/windows/windows_error.h"

namespace bv {
namespace {

// An equals sign would end the name early in the environment block, and a null would cut off the C
// string.
bool validName(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> GetEnv(std::string_view name) {
  if (!validName(name)) return std::nullopt;
  std::wstring wname = Widen(name);
  std::wstring value(64, L'\0');
  // The value can grow between the size query and the read: try a few times.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // A result of 0 can mean empty or missing; clearing the error first keeps a stale code from
    // deciding which.
    SetLastError(ERROR_SUCCESS);
    DWORD n =
        GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set to empty text
    }
    if (n < value.size()) {
      value.resize(n);
      return Narrow(value);
    }
    // A value of 100 characters returns 101 on the first pass; the second, with room for 101,
    // returns 100.
    value.assign(n, L'\0');  // n counts the terminating null here
  }
  return std::nullopt;
}

Error SetEnv(std::string_view name, std::string_view value) {
  if (!validName(name) || value.find('\0') != std::string_view::npos) {
    return WindowsError("set " + std::string(name), ERROR_INVALID_PARAMETER);
  }
  if (!SetEnvironmentVariableW(Widen(name).c_str(), Widen(value).c_str())) {
    return WindowsError("set " + std::string(name), GetLastError());
  }
  return Error();
}

Error UnsetEnv(std::string_view name) {
  if (!validName(name)) return WindowsError("unset " + std::string(name), ERROR_INVALID_PARAMETER);
  // A null value removes the variable; one that was not set is no error.
  if (!SetEnvironmentVariableW(Widen(name).c_str(), nullptr) &&
      GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    return WindowsError("unset " + std::string(name), GetLastError());
  }
  return Error();
}

}  // namespace bv
