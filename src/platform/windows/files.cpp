#include "platform/files.h"

#include <windows.h>

#include <atomic>
#include <random>
#include <string>

#include "base/path_text.h"
#include "platform/windows/scoped_handle.h"
#include "platform/windows/windows_error.h"

namespace bv {
namespace {

std::atomic<AtomicWriteFault> injectedFault{AtomicWriteFault::kNone};

bool faultAt(AtomicWriteFault step) { return injectedFault.load() == step; }

std::wstring randomPart() {
  static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::wstring out;
  for (int i = 0; i < 12; ++i) out += kChars[rd() % (sizeof(kChars) / sizeof(wchar_t) - 1)];
  return out;
}

std::string quote(const std::filesystem::path& p) { return PathToUtf8(p); }

// Creates ".bv-<random>" exclusively in dir; a name clash tries another name.
Error createTemp(const std::filesystem::path& dir, ScopedHandle& file, std::filesystem::path& tmp) {
  DWORD code = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 16 && code == ERROR_FILE_EXISTS; ++attempt) {
    tmp = dir / (L".bv-" + randomPart());
    if (faultAt(AtomicWriteFault::kCreate)) {
      code = ERROR_DISK_FULL;
      break;
    }
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      file = ScopedHandle(h);
      return Error();
    }
    code = GetLastError();
  }
  return WindowsError("create temporary file in " + quote(dir), code);
}

Error writeAll(HANDLE file, std::string_view bytes, const std::filesystem::path& tmp) {
  while (!bytes.empty()) {
    if (faultAt(AtomicWriteFault::kWrite))
      return WindowsError("write " + quote(tmp), ERROR_DISK_FULL);
    DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      return WindowsError("write " + quote(tmp), GetLastError());
    }
    if (written == 0) return WindowsError("write " + quote(tmp), ERROR_WRITE_FAULT);
    bytes.remove_prefix(written);
  }
  return Error();
}

// Opens what path names, links followed; folders need backup semantics.
ScopedHandle openForQuery(const std::filesystem::path& path) {
  return ScopedHandle(CreateFileW(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool queryInfo(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info) {
  ScopedHandle h = openForQuery(path);
  return h.valid() && GetFileInformationByHandle(h.get(), &info);
}

}  // namespace

void InjectAtomicWriteFaultForTesting(AtomicWriteFault fault) { injectedFault.store(fault); }

Error WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = L".";
  ScopedHandle file;
  std::filesystem::path tmp;
  if (Error err = createTemp(dir, file, tmp)) return err;

  Error err = writeAll(file.get(), bytes, tmp);
  // Flush before the rename, so that a power cut cannot leave the new name
  // on a file whose content never reached the disk.
  if (!err && (faultAt(AtomicWriteFault::kFlush) || !FlushFileBuffers(file.get()))) {
    err = WindowsError("flush " + quote(tmp),
                       faultAt(AtomicWriteFault::kFlush) ? ERROR_WRITE_FAULT : GetLastError());
  }
  if (!err && (!file.Close() || faultAt(AtomicWriteFault::kClose))) {
    err = WindowsError("close " + quote(tmp),
                       faultAt(AtomicWriteFault::kClose) ? ERROR_WRITE_FAULT : GetLastError());
  }
  if (!err && (faultAt(AtomicWriteFault::kRename) ||
               !MoveFileExW(tmp.c_str(), path.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))) {
    err =
        WindowsError("rename " + quote(tmp) + " " + quote(path),
                     faultAt(AtomicWriteFault::kRename) ? ERROR_SHARING_VIOLATION : GetLastError());
  }
  if (err) {
    file.Reset();
    DeleteFileW(tmp.c_str());
  }
  return err;
}

bool IsDir(const std::filesystem::path& path) {
  BY_HANDLE_FILE_INFORMATION info;
  return queryInfo(path, info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!queryInfo(path, info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

Error MakeDirs(const std::filesystem::path& path) {
  if (path.empty()) return WindowsError("create folder \"\"", ERROR_PATH_NOT_FOUND);
  if (IsDir(path)) return Error();
  std::filesystem::path parent = path.parent_path();
  // A trailing separator gives the same folder as parent; step past it.
  if (!path.has_filename()) return MakeDirs(parent);
  if (!parent.empty() && parent != path) {
    if (Error err = MakeDirs(parent)) return err;
  }
  // The new folder inherits the parent's access list: under the user's
  // profile that is the user's own.
  if (!CreateDirectoryW(path.c_str(), nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS && IsDir(path)) return Error();
    return WindowsError("create folder " + quote(path), code);
  }
  return Error();
}

}  // namespace bv
