// Keeping other readers out of a file, as the game or another program can
// on Windows.
#pragma once

#include <filesystem>
#include <memory>

namespace bv::testing {

// Holds the file open so that opening it for reading fails until the result
// is released; nothing where the system has no such locks.
std::shared_ptr<void> HoldExclusively(const std::filesystem::path& path);

}  // namespace bv::testing
