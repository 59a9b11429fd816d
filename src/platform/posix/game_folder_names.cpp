#include "platform/game_folder_names.h"

#include "base/ascii.h"
#include "base/path_text.h"
#include "platform/file_query.h"
#include "platform/folder_listings.h"

namespace bv {
std::string JoinGameFolder(std::string_view dir, std::string_view name) {
  std::string exact = JoinPath(dir, name);
  // The usual case costs one look-up; the listing is asked only when the
  // game's spelling is not there, and is kept while the folder stays as it is.
  if (StatFollowUtf8(exact)) return exact;
  std::optional<FolderListings::Listing> listing = SharedFolderListings().List(std::string(dir));
  if (!listing) return exact;
  for (const DirEntry& e : *listing->entries) {
    if (EqualsIgnoringAsciiCase(e.name, name)) return JoinPath(dir, e.name);
  }
  return exact;
}

}  // namespace bv
