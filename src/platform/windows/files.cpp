#include "platform/files.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "base/path_text.h"
#include "platform/windows/scoped_handle.h"
#include "platform/windows/windows_error.h"

namespace bv {
namespace {

std::atomic<AtomicWriteFault> injectedFault{AtomicWriteFault::kNone};

bool faultAt(AtomicWriteFault step) { return injectedFault.load() == step; }

std::string quote(const std::filesystem::path& p) { return PathToUtf8(p); }

// Creates the temporary file for target exclusively in dir; a name clash
// tries another name. No sharing: while the writer holds it, nobody else can
// open or delete it.
Error createTemp(const std::filesystem::path& dir, const std::string& target, ScopedHandle& file,
                 std::filesystem::path& tmp) {
  DWORD code = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 16 && code == ERROR_FILE_EXISTS; ++attempt) {
    tmp = dir / PathFromUtf8(TempFileName(target));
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

// A folder listing, closed with FindClose.
class ScopedFind {
 public:
  explicit ScopedFind(HANDLE h) : h_(h) {}
  ScopedFind(const ScopedFind&) = delete;
  ScopedFind& operator=(const ScopedFind&) = delete;
  ~ScopedFind() {
    if (valid()) FindClose(h_);
  }
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

uint64_t ticks(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

void InjectAtomicWriteFaultForTesting(AtomicWriteFault fault) { injectedFault.store(fault); }

Error WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = L".";
  ScopedHandle file;
  std::filesystem::path tmp;
  if (Error err = createTemp(dir, PathToUtf8(path.filename()), file, tmp)) return err;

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

Result<int> RemoveStaleTemps(const std::filesystem::path& folder, std::string_view target_name,
                             std::chrono::seconds min_age) {
  WIN32_FIND_DATAW found;
  ScopedFind find(FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0));
  if (!find.valid()) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return 0;  // an empty root folder
    return std::unexpected(WindowsError("list " + quote(folder), code));
  }
  FILETIME nowFt;
  GetSystemTimeAsFileTime(&nowFt);
  const uint64_t now = ticks(nowFt);
  const uint64_t minAge = static_cast<uint64_t>(min_age.count()) * 10'000'000;  // 100 ns ticks
  int removed = 0;
  do {
    // Links and junctions are reparse points: neither followed nor removed.
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    if (!IsTempFileName(PathToUtf8(std::filesystem::path(found.cFileName)), target_name)) continue;
    const uint64_t written = ticks(found.ftLastWriteTime);
    if (written > now || now - written < minAge) continue;
    // A file still held by a writer refuses deletion (it is never shared).
    if (DeleteFileW((folder / found.cFileName).c_str())) ++removed;
  } while (FindNextFileW(find.get(), &found));
  return removed;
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
