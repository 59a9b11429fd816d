#include "support/file_lock.h"

#include <windows.h>

namespace bv::testing {

std::shared_ptr<void> HoldExclusively(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, 0 /* no sharing */, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::shared_ptr<void>(handle, [](HANDLE h) { CloseHandle(h); });
}

}  // namespace bv::testing
