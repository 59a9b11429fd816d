/*
 * Answers a folder listing from memory while the folder's stamp is unchanged and lists it again
 * otherwise. Each look stamps the folder, compares that with the kept entry under the mutex, lists
 * with the mutex released and stores the result by path text. A new entry starts untrusted; a
 * later listing, taken once the stamp has settled, makes it one that can be served.
 */
#include "platform/folder_listings.h"

#include <algorithm>
#include <utility>

#include "base/path_text.h"

namespace bv {
namespace {

int64_t WallNs(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

FolderListings::FolderListings(System system) : system_(std::move(system)) {
  if (!system_.now) {
    system_.now = [] {
      return Times{std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
    };
  }
  if (!system_.stamp) system_.stamp = StampFolderUtf8;
  if (!system_.tracks) system_.tracks = FolderTimesTrackEntries;
  if (!system_.list) system_.list = ListDir;
}

std::optional<FolderListings::Listing> FolderListings::List(const std::filesystem::path& dir) {
  return List(PathToUtf8(dir));
}

std::optional<FolderListings::Listing> FolderListings::List(const std::string& dir) {
  // The stamp is taken before the listing: a change between the two makes
  // the listing newer than its stamp, which only costs one more listing.
  std::optional<FolderStamp> stamp = system_.stamp(dir);
  // A folder that is gone loses its entry, so one that returns starts settling afresh.
  if (!stamp) {
    std::lock_guard lock(mu_);
    kept_.erase(dir);
    return std::nullopt;
  }
  const Times now = system_.now();
  bool settled = false;
  std::optional<bool> tracks;
  {
    std::lock_guard lock(mu_);
    auto it = kept_.find(dir);
    if (it != kept_.end() && it->second.stamp == *stamp) {
      const Kept& k = it->second;
      if (k.trusted) return Listing{stamp->id, k.entries, true};
      // A stamp first seen 5 s ago but dated 2 s ago by the wall clock is not settled; a date in
      // the future has to be caught up with first.
      const int64_t newest = std::max(stamp->mod_ns, stamp->change_ns);
      settled = now.steady - k.since >= kSettle &&
                WallNs(now.wall) - newest >=
                    std::chrono::duration_cast<std::chrono::nanoseconds>(kSettle).count();
      tracks = k.tracks;
    }
  }
  const std::filesystem::path path = PathFromUtf8(dir);
  Result<std::vector<DirEntry>> entries = system_.list(path);
  if (!entries) {
    std::lock_guard lock(mu_);
    kept_.erase(dir);
    return std::nullopt;
  }
  if (settled && !tracks) tracks = system_.tracks(path);
  auto shared = std::make_shared<const std::vector<DirEntry>>(std::move(*entries));

  std::lock_guard lock(mu_);
  auto it = kept_.find(dir);
  // Looked up again, as another thread may have changed the map during the listing. A new stamp
  // restarts the wait.
  if (it == kept_.end() || !(it->second.stamp == *stamp)) {
    if (it == kept_.end() && kept_.size() >= kMaxFolders) kept_.clear();
    Kept& k = kept_[dir];
    k = Kept{*stamp, now.steady, std::nullopt, false, shared};
  } else {
    Kept& k = it->second;
    k.tracks = tracks;
    k.trusted = settled && tracks.value_or(false);
    k.entries = shared;
  }
  return Listing{stamp->id, std::move(shared)};
}

FolderListings& SharedFolderListings() {
  static FolderListings* listings = new FolderListings();  // never destroyed: used until exit
  return *listings;
}

}  // namespace bv
