// Keeping other readers out of a file, as the game or another program can
// on Windows.
#pragma once

#include <filesystem>
#include <memory>

namespace bv::testing {

// Holds the file open so that opening it for reading fails until the result
// is released; nothing where the system has no such locks.
std::shared_ptr<void> HoldExclusively(const std::filesystem::path& path);

// Holds the file open for reading and lets others only read it, as the game
// or an editor does: until the result is released the file can be read but
// not written, replaced, renamed or deleted. Nothing where the system has no
// such sharing modes.
std::shared_ptr<void> HoldAgainstChange(const std::filesystem::path& path);

}  // namespace bv::testing
