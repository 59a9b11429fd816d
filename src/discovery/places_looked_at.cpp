/*
 * Classifies each root by a chain of tests, from missing to found, and gives one result per root
 * in the same order. The identities of folders met so far are carried along the loop, so a later
 * spelling of the same folder is reported as a repeat and not listed again.
 */
#include "discovery/places_looked_at.h"

#include <algorithm>
#include <optional>

#include "base/path_text.h"
#include "discovery/install.h"
#include "platform/file_query.h"
#include "platform/files.h"

namespace bv {

std::vector<PlaceLook> LookAtPlaces(const std::vector<std::string>& roots) {
  std::vector<PlaceLook> looks;
  std::vector<FileIdentity> taken;
  for (const std::string& root : roots) {
    PlaceLook look{.dir = root, .flavors = {}};
    const std::filesystem::path path = PathFromUtf8(root);
    std::optional<FileInfo> info = StatFollow(path);
    std::optional<FileIdentity> id = info ? IdentityOf(path) : std::nullopt;
    if (!info) {
      look.state = PlaceLook::State::kMissing;
    } else if (!info->is_dir) {
      look.state = PlaceLook::State::kNotFolder;
    } else if (id && std::find(taken.begin(), taken.end(), *id) != taken.end()) {
      look.state = PlaceLook::State::kSame;
    } else {
      // Recorded before the listing, so a repeat of an unreadable folder is kSame too. A folder
      // without an identity is still listed but can match no later one.
      if (id) taken.push_back(*id);
      Result<std::vector<DirEntry>> entries = ListDir(path);
      if (!entries) {
        look.state = PlaceLook::State::kUnreadable;
      } else {
        for (const DirEntry& e : *entries) {
          if (e.is_dir && !e.is_link && IsFlavorName(e.name)) look.flavors.push_back(e.name);
        }
        look.state = look.flavors.empty() ? PlaceLook::State::kNoFlavor : PlaceLook::State::kFound;
      }
    }
    looks.push_back(std::move(look));
  }
  return looks;
}

}  // namespace bv
