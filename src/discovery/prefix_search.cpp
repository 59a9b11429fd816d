/*
 * Collects Wine prefixes for the launcher sources while keeping the disk work bounded. Candidates
 * go through PrefixSearch::add, which stamps the folder, tests it for prefix signs and hands its
 * identity to a FolderSet that drops repeats. Questions about what exists under home are answered
 * from listings cached for the search, so later changes on disk are not seen by it. The free
 * functions read names and JSON for the sources under similar limits.
 */
#include "discovery/prefix_search.h"

#include <algorithm>

#include "base/path_text.h"
#include "platform/file_query.h"
#include "platform/folder_listings.h"

namespace bv {
namespace {

// The launchers' JSON files are a few levels deep.
constexpr int kMaxJsonDepth = 32;

// A scan ahead of the parser, so that deep text is refused before a tree is built. It only counts
// brackets outside strings and leaves mismatched ones to ParseJson. With a limit of 32, the 33rd
// open bracket fails.
bool nestsAtMost(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character; otherwise the quote in \" would seem to end the string and
        // brackets after it would be miscounted.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool isPrefix(const std::string& dir) {
  return IsDirUtf8(JoinPath(dir, "drive_c")) || StatFollowUtf8(JoinPath(dir, "system.reg"));
}

}  // namespace

std::string JoinPaths(std::string base, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) base = JoinPath(base, name);
  return base;
}

std::vector<std::string> SubfolderNames(const std::string& dir) {
  std::vector<std::string> names;
  auto listing = SharedFolderListings().List(dir);
  if (!listing) return names;
  for (const DirEntry& e : *listing->entries) {
    if (names.size() >= kMaxWinePrefixEntries) break;
    // A link is kept without checking where it leads, so callers must still test the folder.
    if (e.is_dir || e.is_link) names.push_back(e.name);
  }
  return names;
}

std::vector<std::string> FileNamesEndingIn(const std::string& dir, std::string_view suffix) {
  std::vector<std::string> names;
  auto listing = SharedFolderListings().List(dir);
  if (!listing) return names;
  for (const DirEntry& e : *listing->entries) {
    if (names.size() >= kMaxWinePrefixEntries) break;
    if (!e.is_dir && e.name.ends_with(suffix)) names.push_back(e.name);
  }
  return names;
}

std::optional<Json> ParseLauncherJson(std::string_view text) {
  if (!nestsAtMost(text, kMaxJsonDepth)) return std::nullopt;
  Result<Json> json = ParseJson(text);
  if (!json) return std::nullopt;
  return std::move(*json);
}

// True means that dir is a folder, not that it was added: a repeat or a full set gives true as
// well.
bool FolderSet::Add(const std::string& dir) {
  std::optional<FolderStamp> stamp = StampFolderUtf8(dir);  // a folder, and which
  if (!stamp) return false;
  Add(dir, stamp->id);
  return true;
}

// ids_ and folders_ grow together, so the same index means the same folder. The first spelling
// stays.
void FolderSet::Add(const std::string& dir, const FileIdentity& id) {
  if (Full()) return;
  for (const FileIdentity& seen : ids_) {
    if (seen == id) return;
  }
  ids_.push_back(id);
  folders_.push_back(dir);
}

// With home /home/p, "~/Games" gives /home/p/Games. Another user's form such as "~bob/x" is taken
// literally and dropped as relative.
std::optional<std::string> PrefixSearch::FromFile(std::string_view written) const {
  std::string path;
  if (written == "~") {
    path = home_;
  } else if (written.starts_with("~/")) {
    if (home_.empty()) return std::nullopt;
    path = JoinPath(home_, written.substr(2));
  } else {
    path = std::string(written);
  }
  if (path.empty() || !PathFromUtf8(path).is_absolute()) return std::nullopt;
  return path;
}

PrefixSearch::Look PrefixSearch::add(const std::string& dir) {
  if (dir.empty()) return Look::kMissing;
  // The folder's own look comes first: most places named are not there.
  std::optional<FolderStamp> stamp = StampFolderUtf8(dir);
  if (!stamp) return Look::kMissing;
  if (!isPrefix(dir)) return Look::kNotPrefix;
  // A repeat is ignored by the set but still reported as kPrefix.
  prefixes_.Add(dir, stamp->id);
  return Look::kPrefix;
}

// Once the set is full this gives false without a look at the disk, even for a prefix already
// taken.
bool PrefixSearch::Add(const std::string& dir) { return !Full() && add(dir) == Look::kPrefix; }

bool PrefixSearch::AddProton(const std::string& dir) {
  if (Full()) return false;
  Look look = add(dir);
  // Only a folder that exists is searched for "pfx"; a missing one costs a single look.
  if (look == Look::kNotPrefix) look = add(JoinPath(dir, "pfx"));
  return look == Look::kPrefix;
}

void PrefixSearch::AddEach(const std::string& dir, bool proton) {
  Entries entries = listing(dir);
  if (!entries) return;
  size_t looked_at = 0;
  for (const DirEntry& e : *entries) {
    if (Full() || looked_at >= kMaxWinePrefixEntries) return;
    // Plain files do not count towards the limit. Links do, since add() finds out what they lead
    // to.
    if (!e.is_dir && !e.is_link) continue;
    ++looked_at;
    std::string sub = JoinPath(dir, e.name);
    proton ? AddProton(sub) : Add(sub);
  }
}

bool PrefixSearch::InHomeExists(std::initializer_list<std::string_view> names) {
  if (home_.empty() || names.size() == 0) return false;
  // The first folder is looked up in home's listing (which every search
  // takes): most homes lack .var, snap and the like altogether.
  if (names.size() > 1 && !has(home_, *names.begin())) return false;
  std::string parent = home_;
  for (auto it = names.begin(); it + 1 != names.end(); ++it) parent = JoinPath(parent, *it);
  // For {".var", "app", "x"} this looks for x in the listing of ~/.var/app. If a folder on the way
  // is missing, the listing is null and the answer is false.
  return has(parent, *(names.end() - 1));
}

bool PrefixSearch::has(const std::string& dir, std::string_view name) {
  Entries entries = listing(dir);
  if (!entries) return false;
  // ListDir gives the entries in ascending byte order of name.
  auto it = std::lower_bound(entries->begin(), entries->end(), name,
                             [](const DirEntry& e, std::string_view n) { return e.name < n; });
  return it != entries->end() && it->name == name;
}

PrefixSearch::Entries PrefixSearch::listing(const std::string& dir) {
  for (const auto& [path, entries] : listings_) {
    if (path == dir) return entries;
  }
  std::optional<FolderListings::Listing> found = SharedFolderListings().List(dir);
  // A failed listing is stored as null, so the same folder is not tried again during this search.
  listings_.emplace_back(dir, found ? found->entries : nullptr);
  return listings_.back().second;
}

}  // namespace bv
