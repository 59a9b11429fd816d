// Binding secrets (the device token) to the current user.
//
// Windows: the Data Protection API under the user's logon credentials.
// Elsewhere: AES-256-GCM with a random per-user key kept in an owner-only
// key file outside the configuration, created on the first Protect.
//
// Data protected by another user, on another machine or under another key,
// and protected data whose sealed content was changed or cut, give an error
// from Unprotect. Safe to call from several threads. Neither the data nor the
// key is ever logged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace bv {

[[nodiscard]] Result<std::string> Protect(std::string_view data);
// Empty input gives empty output without asking the system.
[[nodiscard]] Result<std::string> Unprotect(std::string_view data);

// Where the key file lives on systems that keep one ($XDG_DATA_HOME/Brisvane,
// default ~/.local/share/Brisvane); an error when no home is known. Windows
// keeps no key file and gives an error.
[[nodiscard]] Result<std::filesystem::path> ProtectKeyFile();

// Points the key file elsewhere (an empty path restores the default).
// No effect on Windows.
void SetProtectKeyFileForTesting(const std::filesystem::path& key_file);

}  // namespace bv
