/*
 * Opens a file for appending and wraps its descriptor in an object that closes it when destroyed.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "base/path_text.h"
#include "platform/posix/posix_error.h"

namespace bv {
namespace {

class PosixAppendFile : public AppendFile {
 public:
  PosixAppendFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixAppendFile() override { ::close(fd_); }

  Error Append(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        // Bytes from earlier turns stay in the file, so a failed append may leave part of its
        // text.
        return PosixError("write " + path_, errno);
      }
      // write may take less than offered: 4 of 10 bytes leaves 6 for the next turn.
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return Error();
  }

 private:
  int fd_;
  std::string path_;  // UTF-8, for error texts
};

}  // namespace

Result<std::unique_ptr<AppendFile>> OpenAppendFile(const std::filesystem::path& path) {
  // The mode counts only when the file is created.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(PosixError("open " + PathToUtf8(path), errno));
  return std::make_unique<PosixAppendFile>(fd, PathToUtf8(path));
}

}  // namespace bv
