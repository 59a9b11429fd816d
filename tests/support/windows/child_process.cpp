#include "support/child_process.h"

#include <windows.h>

#include <utility>

#include "base/path_text.h"

namespace bv::testing {

namespace {

constexpr int kStartAttempts = 4;

// Quoted for the usual command-line parsing; our arguments hold no quotes.
std::wstring quoted(const std::wstring& arg) { return L"\"" + arg + L"\""; }

}  // namespace

Result<ChildProcess> ChildProcess::Start(const std::filesystem::path& exe,
                                         const std::vector<std::string>& args) {
  std::wstring line = quoted(exe.wstring());
  for (const std::string& a : args) line += L" " + quoted(PathFromUtf8(a).wstring());
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  // Under Wine a start now and then fails with ERROR_INTERNAL_ERROR when the
  // new process ends before it has reported itself started, through no fault
  // of the program; the start is tried again a few times before it counts.
  DWORD error = ERROR_INTERNAL_ERROR;
  for (int attempt = 0; attempt < kStartAttempts && error == ERROR_INTERNAL_ERROR; ++attempt) {
    if (attempt > 0) Sleep(100);
    error = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &si, &pi)
                ? ERROR_SUCCESS
                : GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    return Fail("start " + PathToUtf8(exe) + ": error " + std::to_string(error));
  }
  CloseHandle(pi.hThread);
  return ChildProcess(reinterpret_cast<intptr_t>(pi.hProcess));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), code_(other.code_) {}

ChildProcess::~ChildProcess() {
  if (handle_ == 0) return;
  if (!code_) {
    Kill();
    Wait();
  }
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void ChildProcess::Kill() {
  if (!code_) TerminateProcess(reinterpret_cast<HANDLE>(handle_), 128 + 9);
}

int ChildProcess::Wait() {
  if (code_) return *code_;
  WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), INFINITE);
  DWORD code = 0;
  code_ =
      GetExitCodeProcess(reinterpret_cast<HANDLE>(handle_), &code) ? static_cast<int>(code) : -1;
  return *code_;
}

std::optional<int> ChildProcess::Poll() {
  if (code_) return code_;
  if (WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), 0) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  return Wait();
}

}  // namespace bv::testing
