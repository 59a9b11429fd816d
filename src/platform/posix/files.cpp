#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

#include "base/path_text.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/scoped_fd.h"

namespace bv {
namespace {

std::atomic<AtomicWriteFault> injectedFault{AtomicWriteFault::kNone};

bool faultAt(AtomicWriteFault step) { return injectedFault.load() == step; }

std::string quote(const std::filesystem::path& p) { return PathToUtf8(p); }

// Creates the temporary file for target exclusively in dir. EEXIST means a
// name clash: try another name, a bounded number of times.
Error createTemp(const std::filesystem::path& dir, const std::string& target, ScopedFd& fd,
                 std::filesystem::path& tmp) {
  int err = EEXIST;
  for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
    tmp = dir / PathFromUtf8(TempFileName(target));
    if (faultAt(AtomicWriteFault::kCreate)) {
      err = ENOSPC;
      break;
    }
    int raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (raw >= 0) {
      fd = ScopedFd(raw);
      return Error();
    }
    err = errno;
  }
  return PosixError("create temporary file in " + quote(dir), err);
}

Error writeAll(int fd, std::string_view bytes, const std::filesystem::path& tmp) {
  while (!bytes.empty()) {
    if (faultAt(AtomicWriteFault::kWrite)) return PosixError("write " + quote(tmp), ENOSPC);
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PosixError("write " + quote(tmp), errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

// Makes the rename itself durable. Some file systems refuse fsync on a
// folder; the file's content is already safe then, so failures are ignored.
void syncDir(const std::filesystem::path& dir) {
  ScopedFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) (void)::fsync(fd.get());
}

}  // namespace

void InjectAtomicWriteFaultForTesting(AtomicWriteFault fault) { injectedFault.store(fault); }

Error WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  ScopedFd fd;
  std::filesystem::path tmp;
  if (Error err = createTemp(dir, PathToUtf8(path.filename()), fd, tmp)) return err;

  Error err = writeAll(fd.get(), bytes, tmp);
  // Flush before the rename: otherwise a power cut can leave the new name
  // pointing at an empty file on delayed-allocation file systems.
  if (!err && (faultAt(AtomicWriteFault::kFlush) || ::fsync(fd.get()) != 0)) {
    err = PosixError("sync " + quote(tmp), faultAt(AtomicWriteFault::kFlush) ? EIO : errno);
  }
  if (err) {
    fd.Reset();
    ::unlink(tmp.c_str());
    return err;
  }
  if (fd.Close() != 0 || faultAt(AtomicWriteFault::kClose)) {
    err = PosixError("close " + quote(tmp), faultAt(AtomicWriteFault::kClose) ? EIO : errno);
    ::unlink(tmp.c_str());
    return err;
  }
  if (faultAt(AtomicWriteFault::kRename) || ::rename(tmp.c_str(), path.c_str()) != 0) {
    err = PosixError("rename " + quote(tmp) + " " + quote(path),
                     faultAt(AtomicWriteFault::kRename) ? EBUSY : errno);
    ::unlink(tmp.c_str());
    return err;
  }
  syncDir(dir);
  return Error();
}

Result<int> RemoveStaleTemps(const std::filesystem::path& folder, std::string_view target_name,
                             std::chrono::seconds min_age) {
  int raw = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (raw < 0) return std::unexpected(PosixError("list " + quote(folder), errno));
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(raw), &::closedir);  // owns raw from here
  if (!dir) {
    int err = errno;
    ::close(raw);
    return std::unexpected(PosixError("list " + quote(folder), err));
  }

  const auto now = std::chrono::system_clock::now();
  int removed = 0;
  // Entries are looked at and removed relative to the open folder, so that
  // a folder renamed meanwhile is not mixed up with its new occupant.
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsTempFileName(entry->d_name, target_name)) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;
    auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    if (now - written < min_age) continue;
    // unlinkat never follows a link: had the entry become one meanwhile,
    // only the link would go.
    if (::unlinkat(::dirfd(dir.get()), entry->d_name, 0) == 0) ++removed;
  }
  return removed;
}

bool IsDir(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

Error MakeDirs(const std::filesystem::path& path) {
  if (path.empty()) return PosixError("create folder \"\"", ENOENT);
  if (IsDir(path)) return Error();
  std::filesystem::path parent = path.parent_path();
  // A trailing separator gives the same folder as parent; step past it.
  if (!path.has_filename()) return MakeDirs(parent);
  if (!parent.empty() && parent != path) {
    if (Error err = MakeDirs(parent)) return err;
  }
  if (::mkdir(path.c_str(), 0700) != 0) {
    int err = errno;
    if (err == EEXIST && IsDir(path)) return Error();  // made meanwhile by someone else
    return PosixError("create folder " + quote(path), err);
  }
  return Error();
}

}  // namespace bv
