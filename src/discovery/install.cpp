/*
 * Decides which names are flavor folders and builds an installation's paths. Nothing is cached:
 * each call joins the path again, one level at a time, because a folder's spelling on disk can
 * only be looked up inside its already resolved parent.
 */
#include "discovery/install.h"

#include "base/ascii.h"
#include "base/path_text.h"
#include "platform/file_query.h"
#include "platform/game_folder_names.h"

namespace bv {

bool IsFlavorName(std::string_view name) {
  // The length check keeps out "_" and "__"; "_classic_era_" passes, while "_Retail_" fails in the
  // loop on its capital.
  if (name.size() < 3 || name.front() != '_' || name.back() != '_') return false;
  for (char c : name) {
    if (!(IsAsciiLower(c) || IsAsciiDigit(c) || c == '_')) return false;
  }
  return true;
}

std::string Install::Dir() const { return JoinPath(Root, Flavor); }

// Spelled as on disk (game_folder_names.h): the game finds these folders
// whatever their case, and so must we.
std::string Install::AddOns() const {
  return JoinGameFolder(JoinGameFolder(Dir(), "Interface"), "AddOns");
}

std::string Install::Accounts() const {
  return JoinGameFolder(JoinGameFolder(Dir(), "WTF"), "Account");
}

std::string Install::ScreenshotDir() const { return JoinGameFolder(Dir(), "Screenshots"); }

bool Install::HasAddon() const { return IsDirUtf8(JoinPath(AddOns(), "Brisvane")); }

std::string SVFile::Sig() const { return FileSignature(ModTimeNs, Size); }

}  // namespace bv
