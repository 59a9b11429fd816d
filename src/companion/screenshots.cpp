/*
 * Picks the recent pictures in an installation's screenshot folder and turns a picked one into a
 * JPEG with a key. FindScreenshots goes by names, sizes and times without opening a file;
 * PrepareShot reads the content later, so a shot may have changed or gone in between and the size
 * limit is applied again there. The TGA flag, set from the extension in the first step, is handed
 * to the decoder in the second.
 */
#include "companion/screenshots.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/path_text.h"
#include "base/sha256.h"
#include "imaging/reader.h"
#include "imaging/shrink.h"
#include "platform/file_query.h"
#include "platform/regular_file.h"
#include "service/client_errors.h"

namespace bv {
namespace {

// The extension from the last "." on, lower-cased; empty without one.
std::string Extension(const std::string& name) {
  // Searching for separators too keeps a dot in a folder name from counting: "a.b/c" stops at the
  // "/" and gives "", while "Shot.JPG" gives ".jpg".
  size_t dot = name.find_last_of("./\\");
  if (dot == std::string::npos || name[dot] != '.') return "";
  std::string ext = name.substr(dot);
  for (char& c : ext) c = AsciiLower(c);
  return ext;
}

}  // namespace

const std::map<std::string, bool> shotExtensions = {
    {".jpg", false}, {".jpeg", false}, {".png", false}, {".tga", true}};

std::chrono::system_clock::time_point Shot::Mod() const {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(ModNs)));
}

std::string Shot::Sig() const { return std::to_string(Size) + " " + std::to_string(ModNs); }

std::vector<Shot> FindScreenshots(const Install& install,
                                  std::chrono::system_clock::time_point cutoff,
                                  FolderListings& listings) {
  std::vector<Shot> shots;
  std::string dir = install.ScreenshotDir();
  std::optional<FolderListings::Listing> listing = listings.List(dir);
  if (!listing) return shots;
  int64_t cutoff_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(cutoff.time_since_epoch()).count();
  for (const DirEntry& e : *listing->entries) {
    auto kind = shotExtensions.find(Extension(e.name));
    if (kind == shotExtensions.end() || e.is_dir) continue;
    std::string path = JoinPath(dir, e.name);
    // The entry may be a link, so the checks below use the kind, time and size of what it leads
    // to.
    auto info = StatFollowUtf8(path);
    if (!info || info->is_dir) continue;
    // A shot stamped exactly at the cut-off is skipped, so passing the time of the last one
    // handled does not return it again.
    if (info->mod_ns <= cutoff_ns) continue;
    if (info->size <= 0 || info->size > kLargestShot) continue;
    shots.push_back({path, info->mod_ns, info->size, kind->second});
  }
  // Oldest first; ties in the listing's order of names, which is that of the
  // paths in one folder. (std::sort with a total order: std::stable_sort of
  // libstdc++ 12 trips clang 19's deprecation warning.)
  std::sort(shots.begin(), shots.end(), [](const Shot& a, const Shot& b) {
    if (a.ModNs != b.ModNs) return a.ModNs < b.ModNs;
    return a.Path < b.Path;
  });
  return shots;
}

Result<PreparedShot> PrepareShot(const Shot& shot) {
  Result<std::string> bytes =
      ReadRegularFile(PathFromUtf8(shot.Path), static_cast<uint64_t>(kLargestShot));
  if (!bytes) return Fail(Error::Make<ShotReadFault>(bytes.error()));
  PreparedShot prepared;
  // Hashed before shrinking, so the key does not depend on how the JPEG is encoded.
  prepared.Key = Sha256Hex(*bytes);
  imaging::BytesReader reader(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  auto jpeg = imaging::Shrink(reader, shot.TGA);
  if (!jpeg) return Fail(WrapText(errUnreadablePicture, jpeg.error()));
  prepared.Jpeg.assign(jpeg->begin(), jpeg->end());
  return prepared;
}

}  // namespace bv
