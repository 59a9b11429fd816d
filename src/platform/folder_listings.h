// Folder listings kept while the folder stays as it was. The idle program
// looks at the same folders again and again (installation, account and
// screenshot folders every ten seconds, the backups for the menu) and they
// almost never change: each is listed again only when its
// stamp (platform/folder_stamp.h: identity, modification and change times)
// differs from the one seen with the kept listing.
//
// A folder's times have a resolution (from a nanosecond to two seconds by file
// system), so an entry added within the same tick as the listing leaves them
// as they were. A listing is therefore kept only when it was taken once the
// stamp had held for kSettle of real time and was kSettle old by the wall
// clock: any later change then falls in a later tick and shows in the stamp.
// Until then the folder is listed each time. Folders on file systems not
// known to keep those times (FolderTimesTrackEntries) are always listed.
//
// Only entries are kept: a file rewritten in place leaves its folder's stamp
// alone, so callers still look at each file they care about themselves.
// Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/file_query.h"
#include "platform/folder_stamp.h"

namespace bv {

class FolderListings {
 public:
  // Longer than the coarsest time resolution of any file system (FAT's two
  // seconds).
  static constexpr std::chrono::seconds kSettle{3};
  // Beyond this many folders the memo starts afresh, so that folders that come
  // and go cannot make it grow without end.
  static constexpr size_t kMaxFolders = 512;

  struct Times {
    std::chrono::steady_clock::time_point steady;
    std::chrono::system_clock::time_point wall;
  };
  // What the memo asks of the system; tests replace single calls. Empty
  // functions use the system's clocks, StampFolderUtf8, FolderTimesTrackEntries
  // and ListDir. The stamp, taken at every look, gets the UTF-8 text of the
  // path; the others, asked only when the folder is listed, a path.
  struct System {
    std::function<Times()> now = {};
    std::function<std::optional<FolderStamp>(const std::string& utf8)> stamp = {};
    std::function<bool(const std::filesystem::path&)> tracks = {};
    std::function<Result<std::vector<DirEntry>>(const std::filesystem::path&)> list = {};
  };

  FolderListings() : FolderListings(System{}) {}
  explicit FolderListings(System system);
  FolderListings(const FolderListings&) = delete;
  FolderListings& operator=(const FolderListings&) = delete;

  struct Listing {
    FileIdentity id;
    std::shared_ptr<const std::vector<DirEntry>> entries;  // ListDir's order
    // Taken from the memo: the folder's entries are as they were when the
    // kept listing was taken (and at every look since).
    bool kept = false;
  };
  // The entries of the folder at path (links followed); nothing when it is not
  // a folder or cannot be listed.
  std::optional<Listing> List(const std::filesystem::path& dir);
  // The same for a path given as UTF-8 text: a look at a kept listing makes
  // no std::filesystem::path.
  std::optional<Listing> List(const std::string& dir);
  std::optional<Listing> List(const char* dir) { return List(std::string(dir)); }

 private:
  struct Kept {
    FolderStamp stamp;
    std::chrono::steady_clock::time_point since;  // when this stamp was first seen
    std::optional<bool> tracks;                   // asked once per stamp, when settled
    bool trusted = false;
    std::shared_ptr<const std::vector<DirEntry>> entries;
  };

  System system_;
  std::mutex mu_;
  std::map<std::string, Kept, std::less<>> kept_;  // by the path's UTF-8 text
};

// The listings the discovery and screenshot steps share.
FolderListings& SharedFolderListings();

}  // namespace bv
