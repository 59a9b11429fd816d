/*
 * Keeps a file open with limited sharing, so that conflicting opens by others fail until the last
 * copy of the returned pointer goes.
 */
#include "support/file_lock.h"

#include <windows.h>

namespace bv::testing {
namespace {

std::shared_ptr<void> hold(const std::filesystem::path& path, DWORD share) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // INVALID_HANDLE_VALUE is not null, so without this a failed open would look like a held file.
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::shared_ptr<void>(handle, [](HANDLE h) { CloseHandle(h); });
}

}  // namespace

std::shared_ptr<void> HoldExclusively(const std::filesystem::path& path) {
  return hold(path, 0 /* no sharing */);
}

std::shared_ptr<void> HoldAgainstChange(const std::filesystem::path& path) {
  return hold(path, FILE_SHARE_READ);  // no FILE_SHARE_WRITE, no FILE_SHARE_DELETE
}

}  // namespace bv::testing
