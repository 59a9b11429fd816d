#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "base/path_text.h"
#include "platform/dirs.h"
#include "platform/env.h"
#include "platform/files.h"

namespace bv {

bool ClaimSingleInstance() {
  std::filesystem::path folder;
  std::optional<std::string> runtime = GetEnv("XDG_RUNTIME_DIR");
  if (runtime && !runtime->empty() && runtime->front() == '/') {
    folder = PathFromUtf8(*runtime);
  } else {
    Result<std::filesystem::path> dir = ConfigDir();
    if (!dir || MakeDirs(*dir)) return true;
    folder = *dir;
  }
  std::filesystem::path lock = folder / "BrisvaneCompanion.lock";
  // Close-on-exec, so that programs started from here (xdg-open, the browser)
  // never inherit the lock. The descriptor stays open until the process ends.
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return !held;
  }
  return true;
}

}  // namespace bv
