#include "support/disk_faults.h"

namespace bv::testing {

// Windows has no per-process file-size limit.
std::shared_ptr<void> LimitFileSize(uint64_t) { return nullptr; }

// The read-only attribute does not stop writes into a folder, and Wine does
// not enforce access lists.
std::shared_ptr<void> MakeFolderReadOnly(const std::filesystem::path&) { return nullptr; }

// Wine does not enforce access lists either: another program's open without
// sharing is what keeps readers out.
std::shared_ptr<void> DenyReading(const std::filesystem::path& file) {
  return HoldExclusively(file);
}

}  // namespace bv::testing
