// The log file companion.log in the program folder, with one older
// generation, companion.log.old. The log is rotated at start when it is over
// the size, and while the program runs when a line would take it past the
// size: companion.log becomes companion.log.old (replacing the older one) and
// a fresh companion.log is begun, so the two hold the latest lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/logger.h"

namespace bv {

// The most a log generation holds.
inline constexpr uintmax_t kLogRotateSize = 1 << 20;

struct OpenedLog {
  std::shared_ptr<Logger> log;  // discards everything when the file cannot be opened
  std::filesystem::path path;   // companion.log, set in every case
};

// Rotates an oversized log, then opens companion.log for appending (0600),
// with local date and time on every line. A rotation that fails leaves the
// log growing, and is tried again on the next line. Never fails.
OpenedLog openLog(const std::filesystem::path& folder, uintmax_t rotateSize = kLogRotateSize);

}  // namespace bv
