/*
 * Turns starting at sign-in on or off for the current user through one named value under the Run
 * key. Turning it on stores a command line built from this program's own path; the query looks
 * only at whether the value exists and is text.
 */
#include "platform/autostart.h"

#include <windows.h>

#include "platform/process.h"
#include "platform/windows/scoped_handle.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_error.h"
#include "text/tr.h"

namespace bv {

// TRANSLATORS: a check item: a setting that is on while checked.
const char kAutoStartTitle[] = N_("Start with Windows");  // translated where shown

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValueName[] = L"BrisvaneCompanion";

}  // namespace

Result<std::string> AutoStartCommand(const std::string& exe) {
  // The quotes keep a path with spaces in one piece: C:\My Apps\a.exe becomes "C:\My Apps\a.exe"
  // -background.
  return "\"" + exe + "\" -background";
}

bool AutoStart() {
  ScopedKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) {
    return false;
  }
  // Any string value of that name counts, whatever program it names.
  DWORD type = 0;
  // With no data buffer, only the type is fetched.
  LSTATUS rc = RegQueryValueExW(key.get(), kValueName, nullptr, &type, nullptr, nullptr);
  return rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ);
}

Error SetAutoStart(bool on) {
  ScopedKey key;
  // Opens the key, or creates it if the user has none yet.
  LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                               key.out(), nullptr);
  if (rc != ERROR_SUCCESS) return WindowsError("open the Run key", static_cast<DWORD>(rc));
  if (!on) {
    rc = RegDeleteValueW(key.get(), kValueName);
    // A value that is already gone counts as success, so turning off twice is harmless.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
      return WindowsError("remove the Run value", static_cast<DWORD>(rc));
    }
    return Error();
  }
  Result<std::string> exe = ExecutablePath();
  if (!exe) return exe.error();
  Result<std::string> command = AutoStartCommand(*exe);
  if (!command) return command.error();
  std::wstring data = Widen(*command);
  // The size is in bytes and includes the terminating null: 10 characters give 22 bytes.
  rc = RegSetValueExW(key.get(), kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                      static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS) return WindowsError("write the Run value", static_cast<DWORD>(rc));
  return Error();
}

}  // namespace bv
