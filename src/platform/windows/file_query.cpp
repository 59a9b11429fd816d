#include "platform/file_query.h"

#include <windows.h>

#include <algorithm>

#include "base/path_text.h"
#include "platform/windows/reparse.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_error.h"

namespace bv {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 116444736000000000;

int64_t FileTimeToUnixNs(FILETIME ft) {
  int64_t ticks = int64_t(uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime);
  return (ticks - kEpochDelta) * 100;
}

}  // namespace

Result<std::vector<DirEntry>> ListDir(const std::filesystem::path& dir) {
  WIN32_FIND_DATAW fd;
  std::wstring pattern = (dir / L"*").wstring();
  HANDLE h =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return std::vector<DirEntry>{};  // empty folder
    return Fail(WindowsError("open " + PathToUtf8(dir), code));
  }
  std::vector<DirEntry> entries;
  struct Untagged {
    size_t index;
    std::wstring name;
    bool folder;
  };
  std::vector<Untagged> untagged;  // reparse points listed without a tag
  do {
    std::wstring wname = fd.cFileName;
    if (wname == L"." || wname == L"..") continue;
    DirEntry entry{Narrow(wname)};
    // For a reparse point, dwReserved0 holds its tag. Wine leaves it 0 (its
    // symbolic links are Linux ones): such a point is asked for its tag once
    // the listing is closed (opening it meanwhile hangs under Wine).
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      if (fd.dwReserved0 == 0) {
        untagged.push_back(
            {entries.size(), wname, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
        entry.is_link = true;
      } else {
        entry.is_link = IsLinkReparseTag(fd.dwReserved0);
      }
    }
    entry.is_dir = !entry.is_link && (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entries.push_back(std::move(entry));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  for (const Untagged& u : untagged) {
    // One that will not say counts as a link; one that is no link is what
    // the listing said.
    if (!ReparsePointIsLink(dir / u.name)) {
      entries[u.index].is_link = false;
      entries[u.index].is_dir = u.folder;
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

namespace {

std::optional<FileInfo> statAt(const wchar_t* path) {
  // Opening the path (not the link) with backup semantics follows links and
  // also works for folders; no access right is needed to read attributes.
  HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION bhfi;
  BOOL ok = GetFileInformationByHandle(h, &bhfi);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  FileInfo info;
  info.is_dir = (bhfi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.size = int64_t(uint64_t(bhfi.nFileSizeHigh) << 32 | bhfi.nFileSizeLow);
  info.mod_ns = FileTimeToUnixNs(bhfi.ftLastWriteTime);
  return info;
}

}  // namespace

std::optional<FileInfo> StatFollow(const std::filesystem::path& path) {
  return statAt(path.c_str());
}

std::optional<FileInfo> StatFollowUtf8(const std::string& path) {
  return statAt(Widen(path).c_str());
}

}  // namespace bv
