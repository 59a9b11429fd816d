/*
 * Walks a snapshot of the system's processes and collects the ids of those whose program name
 * IsGameExecutableName accepts; no match gives an empty list, not an error.
 */
#include "platform/game_process.h"

#include <windows.h>

#include <tlhelp32.h>

#include "platform/windows/scoped_handle.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_error.h"

namespace bv {

Result<std::vector<uint32_t>> GameProcesses() {
  ScopedHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap.valid()) return Fail(WindowsError("list processes", GetLastError()));
  std::vector<uint32_t> found;
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof entry;
  if (!Process32FirstW(snap.get(), &entry)) {
    return Fail(WindowsError("list processes", GetLastError()));
  }
  do {
    // szExeFile is the program's file name alone.
    if (IsGameExecutableName(Narrow(entry.szExeFile))) found.push_back(entry.th32ProcessID);
  } while (Process32NextW(snap.get(), &entry));
  // The walk ends on any failure; only this code means the list was complete.
  DWORD err = GetLastError();
  if (err != ERROR_NO_MORE_FILES) return Fail(WindowsError("list processes", err));
  return found;
}

}  // namespace bv
