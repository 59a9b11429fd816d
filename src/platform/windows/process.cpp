#include "platform/process.h"

#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <string>
#include <string_view>

#include "platform/windows/wide.h"
#include "platform/windows/windows_error.h"

namespace bv {

std::vector<std::string> ProcessArgs(int, char**) {
  // The wide command line: argv holds the ANSI code page's version.
  std::vector<std::string> args;
  int n = 0;
  wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wargv == nullptr) return args;
  for (int i = 1; i < n; ++i) args.push_back(Narrow(wargv[i]));
  LocalFree(wargv);
  return args;
}

Result<std::string> ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return Fail(WindowsError("find the program's path", GetLastError()));
    if (n < buf.size()) {
      buf.resize(n);
      return Narrow(buf);
    }
    buf.resize(buf.size() * 2);
  }
  return Fail("find the program's path: too long");
}

namespace {

// A program started from a console window without redirection has no
// standard handles (it is a windowed program): it writes to the console of
// the process that started it, when there is one.
HANDLE parentConsole() {
  static HANDLE console = [] {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return INVALID_HANDLE_VALUE;
    return CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  }();
  return console;
}

void writeAll(DWORD which, std::string_view text) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) h = parentConsole();
  if (h == INVALID_HANDLE_VALUE) return;
  // A console reads bytes in its own code page, not UTF-8 ("Ä" would show
  // as two other letters): it is given the wide text. A file or pipe gets
  // the UTF-8 bytes.
  if (DWORD mode = 0; GetConsoleMode(h, &mode)) {
    std::wstring wide = Widen(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD chunk = rest.size() > 8192 ? 8192 : static_cast<DWORD>(rest.size());
      if (chunk < rest.size() && IS_HIGH_SURROGATE(rest[chunk - 1])) --chunk;  // keep pairs whole
      DWORD written = 0;
      if (!WriteConsoleW(h, rest.data(), chunk, &written, nullptr) || written == 0) return;
      rest.remove_prefix(written);
    }
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

}  // namespace

void WriteStderr(std::string_view text) { writeAll(STD_ERROR_HANDLE, text); }

void WriteStdout(std::string_view text) { writeAll(STD_OUTPUT_HANDLE, text); }

void ShowFatal(const std::string& message) {
  std::wstring text = Widen(message);
  MessageBoxW(nullptr, text.c_str(), L"Brisvane Zaduvovov", MB_ICONERROR | MB_OK);
}

uint64_t PeakMemoryBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

void ExitNow(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace bv
