// The SavedVariables workaround: a beta client of the game loads the add-on's
// data only from the add-on's own folder, so that folder gets a link named
// "SavedVariables" to the SavedVariables of the account the game wrote last.
#include <system_error>

#include "base/path_text.h"
#include "companion/agent.h"
#include "companion/placeholder.h"
#include "discovery/discovery.h"
#include "platform/file_query.h"
#include "platform/files.h"
#include "platform/game_folder_names.h"

namespace bv {
namespace {

// The account to link: the one whose file the game wrote last, else the only
// account with a SavedVariables folder. Empty when there is no clear choice.
std::string ChooseAccount(const Install& install) {
  std::vector<SVFile> files = FindSavedVars(install);
  if (!files.empty()) return files.front().Account;
  std::string accounts = install.Accounts();
  auto listing = SharedFolderListings().List(accounts);
  if (!listing) return "";
  std::string chosen;
  int candidates = 0;
  for (const DirEntry& e : *listing->entries) {
    if (!e.is_dir || e.name == "SavedVariables") continue;
    if (!IsDir(PathFromUtf8(JoinGameFolder(JoinPath(accounts, e.name), "SavedVariables")))) {
      continue;
    }
    chosen = e.name;
    ++candidates;
  }
  return candidates == 1 ? chosen : "";
}

}  // namespace

void Agent::fixSavedVars(const Install& install) {
  std::string link = JoinPath(JoinPath(install.AddOns(), "Brisvane"), "SavedVariables");
  std::filesystem::path link_path = PathFromUtf8(link);
  // The usual state, and all a pass looks at then: a link is there. Any link
  // found is left as it is (one made here, the player's own, one to an
  // account since renamed), so nothing else matters; and since it is looked
  // at every pass, a link removed or replaced is seen at the next. A link
  // there also means the add-on's folder is.
  if (links_.isLink(link_path)) return;
  if (!install.HasAddon()) return;
  std::error_code ec;
  bool occupied = std::filesystem::exists(std::filesystem::symlink_status(link_path, ec));
  if (occupied && !removePlaceholder(link_path, links_.isLink)) return;

  std::string account = ChooseAccount(install);
  if (account.empty()) return;
  std::string target = JoinGameFolder(JoinPath(install.Accounts(), account), "SavedVariables");
  Error err = links_.make(link_path, PathFromUtf8(target));

  bool changed;
  {
    std::lock_guard lock(mu_);
    std::string& last = svLinkErr_[link];
    changed = last != err.message();
    last = err.message();
  }
  if (err) {
    if (changed) {
      log_->Log("SavedVariables workaround for " + install.Dir() + ": " + err.message());
    }
    return;
  }
  log_->Log("linked " + link + " -> " + target + " (SavedVariables workaround)");
}

}  // namespace bv
