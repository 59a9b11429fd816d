/*
 * Reads a whole disk file into memory, refusing folders, pipes and devices as well as files above
 * a size limit. The checks and the read share one open handle, so they concern the same file even
 * if the path is renamed or replaced meanwhile.
 */
#include "platform/regular_file.h"

#include <windows.h>

#include <algorithm>

#include "base/path_text.h"
#include "platform/read_up_to.h"
#include "platform/windows/scoped_handle.h"
#include "platform/windows/windows_error.h"

namespace bv {

Result<std::string> ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes) {
  const std::string name = PathToUtf8(path);
  // Shared every way, so a game writing the file is never disturbed; without
  // backup semantics a folder cannot be opened and is recognised below.
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) {
    // Kept before GetFileAttributesW, which can overwrite the last error.
    DWORD code = GetLastError();
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Fail(Wrap(errNotRegularFile, name));
    }
    return Fail(WindowsError("open " + name, code));
  }
  // Pipes, consoles and devices such as NUL are not disk files.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return Fail(Wrap(errNotRegularFile, name));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) {
    return Fail(WindowsError("stat " + name, GetLastError()));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Fail(Wrap(errNotRegularFile, name));
  }
  LARGE_INTEGER sizeValue;
  if (!GetFileSizeEx(file.get(), &sizeValue)) {
    return Fail(WindowsError("stat " + name, GetLastError()));
  }
  const uint64_t size = static_cast<uint64_t>(std::max<LONGLONG>(sizeValue.QuadPart, 0));
  // Refuses an oversized file before reading any of it; a size equal to maxBytes is allowed.
  if (size > maxBytes) return Fail(Error::Make<FileTooLarge>(name, size, maxBytes));

  Result<std::string> data =
      ReadUpTo(size, maxBytes, [&](char* bytes, size_t count) -> Result<size_t> {
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB. It may return fewer
        // bytes, and success with 0 marks the end of the file.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(count, DWORD{1} << 30));
        if (!::ReadFile(file.get(), bytes, chunk, &got, nullptr)) {
          return Fail(WindowsError("read " + name, GetLastError()));
        }
        return static_cast<size_t>(got);
      });
  // The file can grow after its size was taken, so the limit is checked again on what was really
  // read.
  if (data && data->size() > maxBytes) {
    return Fail(Error::Make<FileTooLarge>(name, data->size(), maxBytes));
  }
  return data;
}

}  // namespace bv
