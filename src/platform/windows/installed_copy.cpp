#include "platform/installed_copy.h"

#include <windows.h>

#include <system_error>

#include "base/path_text.h"
#include "platform/process.h"
#include "platform/windows/scoped_handle.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_error.h"

namespace bv {
namespace {

// The installer's entry in the user's list of apps (packaging/windows/installer.nsi).
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\BrisvaneCompanion";

std::wstring installLocation() {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                   nullptr, &bytes) != ERROR_SUCCESS ||
      bytes == 0) {
    return L"";
  }
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"InstallLocation", RRF_RT_REG_SZ, nullptr,
                   value.data(), &bytes) != ERROR_SUCCESS) {
    return L"";
  }
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

// Held by the installer while it runs (packaging/windows/installer.nsi).
constexpr wchar_t kInstallerMutex[] = L"Local\\BrisvaneCompanionSetup";

// Quotes one argument for CommandLineToArgvW's rules.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"')
      out.append(slashes * 2 + 1, L'\\');
    else
      out.append(slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

bool IsInstalledCopy() {
  const std::wstring where = installLocation();
  if (where.empty()) return false;
  Result<std::string> exe = ExecutablePath();
  if (!exe) return false;
  const std::filesystem::path folder(where);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(folder / L"uninstall.exe", ec)) return false;
  // The same folder however its path is spelt (letter case, short names).
  return std::filesystem::equivalent(folder, PathFromUtf8(*exe).parent_path(), ec) && !ec;
}

bool InstallerRunning() {
  // SYNCHRONIZE access is enough to see that it exists; the handle goes at
  // once, so as not to keep the mutex alive.
  HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, kInstallerMutex);
  if (!h) return false;
  CloseHandle(h);
  return true;
}

Error StartDetached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::wstring line = quoted(program.wstring());
  for (const std::string& a : args) line += L" " + quoted(Widen(a));
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // Its own process group and no inherited handles: it must not hold this
  // process's files or log open while it replaces them.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &si, &pi)) {
    return WindowsError("start " + PathToUtf8(program), GetLastError());
  }
  ScopedHandle process(pi.hProcess);
  ScopedHandle thread(pi.hThread);
  return Error();
}

std::optional<BundlePlaces> InstalledBundle() { return std::nullopt; }

Result<std::string> ProgramOutput(const std::filesystem::path&, const std::vector<std::string>&,
                                  std::chrono::seconds) {
  return Fail("not used on Windows");
}

Error ReplaceProcess(const std::filesystem::path&, const std::vector<std::string>&) {
  return Error::New("not used on Windows");
}

}  // namespace bv
