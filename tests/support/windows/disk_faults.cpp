#include "support/disk_faults.h"

namespace bv::testing {

// Windows has no per-process file-size limit.
std::shared_ptr<void> LimitFileSize(uint64_t) { return nullptr; }

// The read-only attribute does not stop writes into a folder, and Wine does
// not enforce access lists.
std::shared_ptr<void> MakeFolderReadOnly(const std::filesystem::path&) { return nullptr; }

}  // namespace bv::testing
