/*
 * Makes folder links as NTFS junctions and tells whether a path is a link. A junction is an empty
 * folder given a reparse point, so the target data is prepared first, then the folder is created,
 * opened and tagged.
 */
#include "platform/folder_link.h"

#include <windows.h>

#include <winioctl.h>

#include "base/path_text.h"
#include "platform/windows/junction_buffer.h"
#include "platform/windows/reparse.h"
#include "platform/windows/scoped_handle.h"
#include "platform/windows/windows_error.h"

namespace bv {
namespace {

Error LinkError(const std::filesystem::path& link, DWORD code) {
  return WindowsError("mklink " + PathToUtf8(link), code);
}

}  // namespace

Error MakeFolderLink(const std::filesystem::path& link, const std::filesystem::path& target) {
  wchar_t full[32768];
  // The target is made absolute here, so a relative one is resolved against the current folder
  // now.
  DWORD n = GetFullPathNameW(target.c_str(), 32768, full, nullptr);
  if (n == 0 || n >= 32768) return LinkError(link, GetLastError());
  std::optional<std::vector<unsigned char>> buffer = JunctionReparseBuffer(std::wstring(full, n));
  if (!buffer) return LinkError(link, ERROR_FILENAME_EXCED_RANGE);

  // Fails if the name already exists, so the cleanup below can only remove a folder made here.
  if (!CreateDirectoryW(link.c_str(), nullptr)) return LinkError(link, GetLastError());
  // Backup semantics are required to open a folder at all.
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD code = ERROR_SUCCESS;
  if (h == INVALID_HANDLE_VALUE) {
    code = GetLastError();
  } else {
    DWORD returned = 0;
    if (!DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer->data(),
                         static_cast<DWORD>(buffer->size()), nullptr, 0, &returned, nullptr)) {
      // Saved at once, since the calls that follow may overwrite the last error.
      code = GetLastError();
    }
    CloseHandle(h);
  }
  if (code != ERROR_SUCCESS) {
    RemoveDirectoryW(link.c_str());  // leave nothing half made
    return LinkError(link, code);
  }
  return Error();
}

bool IsLink(const std::filesystem::path& path) {
  DWORD attrs = GetFileAttributesW(path.c_str());
  // A missing path or one without a reparse point is answered from its attributes alone.
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return ReparsePointIsLink(path);
}

}  // namespace bv
