#include "support/symbolic_link.h"

#include <gtest/gtest.h>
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

bool linkPresent(const std::filesystem::path& link) {
  return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs a Linux program (Wine starts those too) and waits, 10 s at most, for
// `done`: Wine's handle to a Linux child tells neither its end nor its exit
// code.
template <typename Done>
Error runUnix(const wchar_t* program, std::wstring command, Done done) {
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return Error::New("start " + PathToUtf8(program) + ": " + std::to_string(GetLastError()));
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (int i = 0; i < 1000; ++i) {
    if (done()) return Error();
    Sleep(10);
  }
  return Error::New(PathToUtf8(program) + " did not do its work in 10 s");
}

std::wstring inQuotes(const std::string& text) {
  return L"\"" + PathFromUtf8(text).wstring() + L"\"";
}

}  // namespace

ScopedSymbolicLink::ScopedSymbolicLink(const std::string& target, const std::filesystem::path& link)
    : link_(link) {
  std::string unixLink = unixName(link);
  if (unixLink.empty()) {
    // Windows itself: needs developer mode or the privilege.
    std::filesystem::path to = PathFromUtf8(target);
    if (!CreateSymbolicLinkW(
            link.c_str(), to.c_str(),
            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
      error_ = Error::New("CreateSymbolicLinkW failed: " + std::to_string(GetLastError()));
    }
    return;
  }
  error_ = runUnix(L"Z:\\bin\\ln", L"ln -s " + inQuotes(target) + L" " + inQuotes(unixLink),
                   [&] { return linkPresent(link); });
}

ScopedSymbolicLink::~ScopedSymbolicLink() {
  if (error_) return;
  std::string unixLink = unixName(link_);
  if (unixLink.empty()) {
    RemoveDirectoryW(link_.c_str());
    return;
  }
  Error err =
      runUnix(L"Z:\\bin\\rm", L"rm " + inQuotes(unixLink), [&] { return !linkPresent(link_); });
  if (err) ADD_FAILURE() << err.message();
}

}  // namespace bv::testing
