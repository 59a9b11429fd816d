#include "platform/game_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "base/ascii.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/scoped_fd.h"

namespace bv {
namespace {

// The start of a small file under /proc (at most `limit` bytes); nothing
// when it cannot be read, as when the process has ended.
std::string readStart(const std::string& path, size_t limit) {
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return {};
  std::string text(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    ssize_t n = ::read(fd.get(), text.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  return text;
}

bool isGame(const std::string& pid) {
  // The command line's first word, up to its NUL; the game's path is far
  // shorter than this.
  std::string cmdline = readStart("/proc/" + pid + "/cmdline", 4096);
  std::string_view argv0 = cmdline;
  argv0 = argv0.substr(0, argv0.find('\0'));
  if (IsGameExecutableName(ProgramBaseName(argv0))) return true;
  std::string comm = readStart("/proc/" + pid + "/comm", 64);
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return IsGameExecutableName(comm);
}

}  // namespace

Result<std::vector<uint32_t>> GameProcesses() {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
  if (!dir) return Fail(PosixError("list processes in /proc", errno));
  std::vector<uint32_t> found;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return Fail(PosixError("list processes in /proc", errno));
      break;
    }
    std::string name = entry->d_name;
    if (name.size() > 10 || !IsAsciiNumber(name)) continue;
    if (isGame(name)) found.push_back(static_cast<uint32_t>(std::stoul(name)));
  }
  return found;
}

}  // namespace bv
