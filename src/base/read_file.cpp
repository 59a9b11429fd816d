#include "base/read_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/path_text.h"

namespace bv {

Result<std::string> ReadFile(const std::filesystem::path& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Fail("open " + PathToUtf8(path) + ": " +
                (errno != 0 ? std::strerror(errno) : "cannot open the file"));
  }
  std::string data;
  // Read straight into a string sized for the file as it is now; a file that
  // grows meanwhile is still read whole.
  std::error_code sizeError;
  uintmax_t size = std::filesystem::file_size(path, sizeError);
  if (!sizeError && size < data.max_size()) {
    // The read asks for the size found, the bytes the buffer was made for.
    const size_t want = static_cast<size_t>(size);
    data.resize_and_overwrite(want, [&](char* bytes, size_t) {
      in.read(bytes, static_cast<std::streamsize>(want));
      return static_cast<size_t>(in.gcount());
    });
  }
  char buf[1 << 16];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    data.append(buf, static_cast<size_t>(in.gcount()));
  }
  if (in.bad() || !in.eof()) return Fail("read " + PathToUtf8(path) + ": cannot read the file");
  return data;
}

}  // namespace bv
