// The log file companion.log in the program folder, with one older
// generation, companion.log.old, made only at start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/logger.h"

namespace bv {

// A log larger than this is moved to companion.log.old at start.
inline constexpr uintmax_t kLogRotateSize = 1 << 20;

struct OpenedLog {
  std::shared_ptr<Logger> log;  // discards everything when the file cannot be opened
  std::filesystem::path path;   // companion.log, set in every case
};

// Rotates an oversized log, then opens companion.log for appending (0600),
// with local date and time on every line. Never fails.
OpenedLog openLog(const std::filesystem::path& folder);

}  // namespace bv
