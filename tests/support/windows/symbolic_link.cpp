#include "support/symbolic_link.h"

#include <windows.h>

#include "base/path_text.h"

namespace bv::testing {
namespace {

using UnixName = char*(CDECL*)(const wchar_t*);

// Wine's name for a Windows path on the Linux side, or "" outside Wine.
std::string unixName(const std::filesystem::path& path) {
  auto get = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (get == nullptr) return "";
  char* name = get(path.c_str());
  if (name == nullptr) return "";
  std::string text = name;
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}

}  // namespace

Error MakeSymbolicLink(const std::string& target, const std::filesystem::path& link) {
  std::filesystem::path folder = link.parent_path();
  std::string unixFolder = unixName(folder);
  if (unixFolder.empty()) {
    // Windows itself: needs developer mode or the privilege.
    std::filesystem::path to = PathFromUtf8(target);
    if (!CreateSymbolicLinkW(
            link.c_str(), to.c_str(),
            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
      return Error::New("CreateSymbolicLinkW failed: " + std::to_string(GetLastError()));
    }
    return Error();
  }
  // Wine starts Linux programs too.
  std::wstring command = L"ln -s \"" + PathFromUtf8(target).wstring() + L"\" \"" +
                         PathFromUtf8(unixFolder + "/").wstring() + link.filename().wstring() +
                         L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    return Error::New("start ln: " + std::to_string(GetLastError()));
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Wine's handle to a Linux child tells neither its end nor its exit code:
  // the link appearing is the proof. Bounded: 10 s.
  for (int i = 0; i < 1000; ++i) {
    if (GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) return Error();
    Sleep(10);
  }
  return Error::New("ln made no link " + PathToUtf8(link));
}

}  // namespace bv::testing
