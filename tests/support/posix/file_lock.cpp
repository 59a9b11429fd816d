#include "support/file_lock.h"

namespace bv::testing {

// Locks on POSIX systems are advisory: a reader is never kept out.
std::shared_ptr<void> HoldExclusively(const std::filesystem::path&) { return nullptr; }

}  // namespace bv::testing
