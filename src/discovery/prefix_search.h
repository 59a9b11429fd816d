// What the launchers' sources (launchers.h) share: the set of Wine prefixes
// being found, and bounded looks at the folders and files they name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.h"
#include "platform/file_query.h"
#include "platform/folder_stamp.h"

namespace bv {

// At most this many prefixes are taken, and at most kMaxWinePrefixEntries
// entries of any one folder are looked at, so that a huge games folder cannot
// slow a discovery pass.
inline constexpr size_t kMaxWinePrefixes = 64;
inline constexpr size_t kMaxWinePrefixEntries = 256;

// A launcher's file larger than this is not what it claims to be; reading it
// would only cost.
inline constexpr int64_t kMaxLauncherFileBytes = 1 << 20;

// base joined with each name in turn.
std::string JoinPaths(std::string base, std::initializer_list<std::string_view> names);

// The entries of a folder that may be folders (links included), by name, at
// most kMaxWinePrefixEntries of them; nothing when it cannot be listed.
// Listings are kept while the folder is unchanged (folder_listings.h).
std::vector<std::string> SubfolderNames(const std::string& dir);

// The names of the entries of a folder that are not folders and end in
// suffix, by name, at most kMaxWinePrefixEntries of them.
std::vector<std::string> FileNamesEndingIn(const std::string& dir, std::string_view suffix);

// A launcher's JSON file: nothing when it does not parse or nests deeper
// than any launcher writes (so a hostile file cannot cost a deep tree).
std::optional<Json> ParseLauncherJson(std::string_view text);

// Existing folders, once each by file identity, up to a limit.
class FolderSet {
 public:
  explicit FolderSet(size_t limit) : limit_(limit) {}

  bool Full() const { return folders_.size() >= limit_; }
  const std::vector<std::string>& Folders() const { return folders_; }

  // Whether dir is a folder (links followed); it is kept when it is a folder
  // not seen before and there is room.
  bool Add(const std::string& dir);
  // The same for a folder whose identity was just looked up.
  void Add(const std::string& dir, const FileIdentity& id);

 private:
  size_t limit_;
  std::vector<FileIdentity> ids_;
  std::vector<std::string> folders_;
};

// The prefixes found so far and the home folder they are found from. A
// folder is a prefix when it holds "drive_c" or "system.reg"; each is taken
// once by file identity, under the first spelling given, up to
// kMaxWinePrefixes.
class PrefixSearch {
 public:
  // home: an absolute path, or empty for none (the sources then add nothing).
  explicit PrefixSearch(std::string home) : home_(std::move(home)) {}

  const std::string& Home() const { return home_; }
  // Home joined with each name in turn.
  std::string InHome(std::initializer_list<std::string_view> names) const {
    return JoinPaths(home_, names);
  }
  // A path as a launcher's file writes it: a leading "~" stands for home.
  // Nothing for an empty or relative path.
  std::optional<std::string> FromFile(std::string_view written) const;

  // Whether the folder home joined with names exists (as a folder, file or
  // link), told by its parent's listing: each parent is looked at once per
  // search and listed again only when it changed (folder_listings.h), so
  // the many launcher places that are not there (~/.local/share/bottles,
  // ~/.var/app/..., ~/.cxoffice) cost no look of their own.
  bool InHomeExists(std::initializer_list<std::string_view> names);

  bool Full() const { return prefixes_.Full(); }
  const std::vector<std::string>& Prefixes() const { return prefixes_.Folders(); }

  // Takes dir when it is a prefix; gives whether it is one (taken now or
  // before).
  bool Add(const std::string& dir);
  // Takes dir, or else its "pfx" folder, where Proton keeps the prefix
  // inside the folder a launcher names; gives whether either was one.
  bool AddProton(const std::string& dir);
  // Add (AddProton with proton) for each subfolder of dir, at most
  // kMaxWinePrefixEntries entries of it looked at.
  void AddEach(const std::string& dir, bool proton = false);
  // AddEach for home joined with names, when InHomeExists.
  void AddEachInHome(std::initializer_list<std::string_view> names, bool proton = false) {
    if (InHomeExists(names)) AddEach(InHome(names), proton);
  }

 private:
  enum class Look { kMissing, kNotPrefix, kPrefix };
  using Entries = std::shared_ptr<const std::vector<DirEntry>>;
  Look add(const std::string& dir);
  bool has(const std::string& dir, std::string_view name);
  // dir's entries (null when it cannot be listed), listed once per search.
  Entries listing(const std::string& dir);

  std::string home_;
  std::vector<std::pair<std::string, Entries>> listings_;
  FolderSet prefixes_{kMaxWinePrefixes};
};

}  // namespace bv
