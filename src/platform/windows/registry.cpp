#include "platform/registry.h"

#include <windows.h>

#include "platform/windows/scoped_handle.h"
#include "platform/windows/wide.h"

namespace bv {
namespace {

constexpr const wchar_t* kGameKeys[] = {
    L"SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\World of Warcraft",
    L"SOFTWARE\\Blizzard Entertainment\\World of Warcraft",
};

// The text of a REG_SZ or REG_EXPAND_SZ value (the latter expanded);
// empty text for anything else or any failure.
std::wstring readString(HKEY key, const wchar_t* name) {
  std::wstring value(128, L'\0');
  // The value can grow between calls; ERROR_MORE_DATA gives the new size.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    LSTATUS rc =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
    if (rc == ERROR_MORE_DATA) {
      value.assign(bytes / sizeof(wchar_t) + 1, L'\0');
      continue;
    }
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::wstring();
    // Stored strings need not end in a null; cut at the first one if they do.
    value.resize(bytes / sizeof(wchar_t));
    if (size_t nul = value.find(L'\0'); nul != std::wstring::npos) value.resize(nul);
    if (type == REG_EXPAND_SZ && !value.empty()) {
      DWORD n = ExpandEnvironmentStringsW(value.c_str(), nullptr, 0);
      if (n == 0) return std::wstring();
      std::wstring expanded(n, L'\0');
      DWORD m = ExpandEnvironmentStringsW(value.c_str(), expanded.data(), n);
      if (m == 0 || m > n) return std::wstring();
      expanded.resize(m - 1);
      return expanded;
    }
    return value;
  }
  return std::wstring();
}

}  // namespace

std::vector<std::string> GameInstallPaths() {
  std::vector<std::string> paths;
  for (const wchar_t* subkey : kGameKeys) {
    ScopedKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                      key.out()) != ERROR_SUCCESS) {
      continue;
    }
    std::wstring value = readString(key.get(), L"InstallPath");
    if (!value.empty()) paths.push_back(Narrow(value));
  }
  return paths;
}

}  // namespace bv
