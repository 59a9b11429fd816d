// The game launcher's own list of the installations it manages, its product
// database "Battle.net/Agent/product.db" under the folder for all users' data
// (%ProgramData% on Windows, drive_c/ProgramData inside a Wine prefix). It is
// a protocol-buffers message:
//   database: 1 = product entry (repeated)
//   entry:    1 = uid, 2 = product code, 3 = settings, 4 = cached state,
//             6 = product family ("wow" for every flavor of the game)
//   settings: 1 = install path (a Windows path, usually written with '/')
// The launcher keeps entries of products that were uninstalled or moved, so
// a path it names may not exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bv {

// A larger file is not the launcher's list; at most this many paths are
// taken from one.
inline constexpr int64_t kMaxProductDbBytes = 4 << 20;
inline constexpr size_t kMaxProductDbPaths = 64;

// The non-empty install paths, as written, of the entries whose family is
// "wow", in the file's order (the uid and the product code are not looked
// at: they differ by flavor and have changed over time). Nothing at all for
// bytes that are damaged anywhere, larger than kMaxProductDbBytes, or a path
// that is not UTF-8 text.
std::vector<std::string> WowInstallPathsFromProductDb(std::string_view db);

// The system's product database: where it is (empty text where the system
// has no folder for all users' data), and the existing installation folders
// it names, each cleaned and a flavor folder's parent taken as for the
// registry's InstallPath. The file is read again only when it changes.
std::string ProductDbPath();
std::vector<std::string> ProductDbWoWDirs();

// The same inside a Wine prefix: its drive_c/ProgramData/Battle.net/Agent/
// product.db, and the folders that names mapped into the prefix through its
// drive links (PrefixPathFromWindows, any drive letter), the existing ones.
std::string PrefixProductDbPath(const std::string& prefix);
std::vector<std::string> PrefixProductDbWoWDirs(const std::string& prefix);

}  // namespace bv
