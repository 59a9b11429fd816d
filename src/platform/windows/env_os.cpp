#include "platform/env_os.h"

#include <windows.h>

#include "platform/windows/wide.h"
#include "platform/windows/windows_error.h"

namespace bv {

std::optional<std::string> SystemGetEnv(std::string_view name) {
  std::wstring wname = Widen(name);
  std::wstring value(64, L'\0');
  // The value can grow between the size query and the read: try a few times.
  for (int attempt = 0; attempt < 4; ++attempt) {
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
    value.assign(n, L'\0');  // n counts the terminating null here
  }
  return std::nullopt;
}

Error SystemSetEnv(std::string_view name, std::string_view value) {
  if (!SetEnvironmentVariableW(Widen(name).c_str(), Widen(value).c_str())) {
    return WindowsError("set " + std::string(name), GetLastError());
  }
  return Error();
}

Error SystemUnsetEnv(std::string_view name) {
  if (!SetEnvironmentVariableW(Widen(name).c_str(), nullptr) &&
      GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    return WindowsError("unset " + std::string(name), GetLastError());
  }
  return Error();
}

}  // namespace bv
