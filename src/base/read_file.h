// Reads a whole file into memory.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace bv {

// The file's bytes; the error names the path and the system's reason.
Result<std::string> ReadFile(const std::filesystem::path& path);

}  // namespace bv
