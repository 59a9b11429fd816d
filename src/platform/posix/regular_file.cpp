#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/path_text.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/scoped_fd.h"
#include "platform/read_up_to.h"

namespace bv {

Result<std::string> ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes) {
  const std::string name = PathToUtf8(path);
  // O_NONBLOCK: opening a FIFO that has no writer returns at once instead of
  // waiting for one. O_NOCTTY: a terminal never becomes ours.
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    int openErrno = errno;
    // A socket cannot be opened at all (ENXIO); name it for what it is.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      return Fail(Wrap(errNotRegularFile, name));
    }
    return Fail(PosixError("open " + name, openErrno));
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Fail(PosixError("stat " + name, errno));
  if (!S_ISREG(st.st_mode)) return Fail(Wrap(errNotRegularFile, name));
  const uint64_t size = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
  if (size > maxBytes) return Fail(Error::Make<FileTooLarge>(name, size, maxBytes));
  // Reads block normally from here on (some network and FUSE file systems
  // would otherwise answer EAGAIN).
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Fail(PosixError("open " + name, errno));
  }

  Result<std::string> data =
      ReadUpTo(size, maxBytes, [&](char* bytes, size_t count) -> Result<size_t> {
        for (;;) {
          ssize_t n = ::read(fd.get(), bytes, std::min<size_t>(count, size_t{1} << 30));
          if (n >= 0) return static_cast<size_t>(n);
          if (errno != EINTR) return Fail(PosixError("read " + name, errno));
        }
      });
  if (data && data->size() > maxBytes) {
    return Fail(Error::Make<FileTooLarge>(name, data->size(), maxBytes));
  }
  return data;
}

}  // namespace bv
