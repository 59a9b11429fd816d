#include "platform/folder_stamp.h"

#include <windows.h>

#include <cwchar>

#include "platform/windows/scoped_handle.h"
#include "platform/windows/wide.h"

namespace bv {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 116444736000000000;

int64_t TicksToUnixNs(int64_t ticks) { return (ticks - kEpochDelta) * 100; }

// Opens what path names, links followed; folders need backup semantics. No
// access right is needed for the queries below.
ScopedHandle openForQuery(const wchar_t* path) {
  return ScopedHandle(CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<FolderStamp> stampAt(const wchar_t* path) {
  ScopedHandle h = openForQuery(path);
  if (!h.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandle(h.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic)) {
    return std::nullopt;
  }
  return FolderStamp{{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
                     TicksToUnixNs(basic.LastWriteTime.QuadPart),
                     TicksToUnixNs(basic.ChangeTime.QuadPart)};
}

}  // namespace

std::optional<FolderStamp> StampFolder(const std::filesystem::path& path) {
  return stampAt(path.c_str());
}

std::optional<FolderStamp> StampFolderUtf8(const std::string& path) {
  return stampAt(Widen(path).c_str());
}

bool FolderTimesTrackEntries(const std::filesystem::path& path) {
  ScopedHandle h = openForQuery(path.c_str());
  if (!h.valid()) return false;
  wchar_t name[MAX_PATH + 1] = {};
  if (!GetVolumeInformationByHandleW(h.get(), nullptr, 0, nullptr, nullptr, nullptr, name,
                                     MAX_PATH + 1)) {
    return false;
  }
  // NTFS and ReFS set a folder's write and change times with every entry
  // added, removed or renamed; FAT and exFAT on Windows leave a folder's
  // times as they were when it was made.
  return std::wcscmp(name, L"NTFS") == 0 || std::wcscmp(name, L"ReFS") == 0;
}

}  // namespace bv
