#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>

#include "base/path_text.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/scoped_fd.h"

namespace bv {
namespace {

std::atomic<AtomicWriteFault> injectedFault{AtomicWriteFault::kNone};

bool faultAt(AtomicWriteFault step) { return injectedFault.load() == step; }

std::string randomPart() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 12; ++i) out += kChars[rd() % (sizeof(kChars) - 1)];
  return out;
}

std::string quote(const std::filesystem::path& p) { return PathToUtf8(p); }

// Creates ".bv-<random>" exclusively in dir. EEXIST means a name clash: try
// another name, a bounded number of times.
Error createTemp(const std::filesystem::path& dir, ScopedFd& fd, std::filesystem::path& tmp) {
  int err = EEXIST;
  for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
    tmp = dir / (".bv-" + randomPart());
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
  if (Error err = createTemp(dir, fd, tmp)) return err;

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
