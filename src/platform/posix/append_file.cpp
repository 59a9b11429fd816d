#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bv {
namespace {

class PosixAppendFile : public AppendFile {
 public:
  explicit PosixAppendFile(int fd) : fd_(fd) {}
  ~PosixAppendFile() override { ::close(fd_); }

  Error Append(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Error::New(std::strerror(errno));
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return Error();
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<AppendFile>> OpenAppendFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Fail("open " + path.string() + ": " + std::strerror(errno));
  return std::make_unique<PosixAppendFile>(fd);
}

}  // namespace bv
