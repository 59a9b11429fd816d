#include "support/file_lock.h"

namespace bv::testing {

// Locks on POSIX systems are advisory: a reader is never kept out.
std::shared_ptr<void> HoldExclusively(const std::filesystem::path&) { return nullptr; }

// Nor is a writer: an open file never stops a rename over it.
std::shared_ptr<void> HoldAgainstChange(const std::filesystem::path&) { return nullptr; }

}  // namespace bv::testing
