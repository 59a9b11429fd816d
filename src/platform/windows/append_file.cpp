/*
 * Appends bytes to a file through one Win32 handle, which the returned object owns and closes when
 * destroyed. Opening creates a missing file and keeps the content of an existing one.
 */
#include "platform/append_file.h"

#include <windows.h>

#include <string>
#include <utility>

#include "base/path_text.h"
#include "platform/windows/windows_error.h"

namespace bv {
namespace {

class WindowsAppendFile : public AppendFile {
 public:
  WindowsAppendFile(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}
  ~WindowsAppendFile() override { CloseHandle(h_); }

  Error Append(std::string_view bytes) override {
    while (!bytes.empty()) {
      // WriteFile takes a 32-bit length, so a call gets at most 1 GiB: 2.5 GiB goes out as 1, 1
      // and 0.5.
      DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(h_, bytes.data(), chunk, &written, nullptr)) {
        // Chunks written before the failure stay in the file.
        return WindowsError("write " + path_, GetLastError());
      }
      bytes.remove_prefix(written);
    }
    return Error();
  }

 private:
  HANDLE h_;
  std::string path_;  // UTF-8, for error texts
};

}  // namespace

Result<std::unique_ptr<AppendFile>> OpenAppendFile(const std::filesystem::path& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end.
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return Fail(WindowsError("open " + PathToUtf8(path), GetLastError()));
  }
  return std::make_unique<WindowsAppendFile>(h, PathToUtf8(path));
}

}  // namespace bv
