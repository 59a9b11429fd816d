// A file opened for appending whole records (log lines). Each Append is one
// write call, so lines from several processes or tasks never interleave.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace bv {

class AppendFile {
 public:
  virtual ~AppendFile() = default;
  virtual Error Append(std::string_view bytes) = 0;
};

// Opens `path` write-only for appending, created with owner read and write
// permission when missing.
Result<std::unique_ptr<AppendFile>> OpenAppendFile(const std::filesystem::path& path);

}  // namespace bv
