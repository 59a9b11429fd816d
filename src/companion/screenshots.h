// Finding the game's screenshots and turning one into what the gallery takes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "discovery/install.h"
#include "platform/folder_listings.h"

namespace bv {

// One screenshot candidate.
struct Shot {
  std::string Path;
  int64_t ModNs = 0;  // modification time, ns since the Unix epoch
  int64_t Size = 0;
  bool TGA = false;  // decoded as TGA (from the extension)

  std::chrono::system_clock::time_point Mod() const;
  // "<size> <mod ns>": changes when the file is still being written.
  std::string Sig() const;
};

// Lower-case extension -> decoded as TGA.
extern const std::map<std::string, bool> shotExtensions;

// Files larger than this are never read (nor read past this size, when one
// grew after it was listed).
inline constexpr int64_t kLargestShot = 209715200;

// The installation's screenshots modified strictly after the cut-off, of a
// known extension, neither empty nor too large, oldest first. Never fails.
// The folder is listed through `listings`: the game makes each shot as a new
// file, which changes the folder's stamp. Each candidate is looked at every
// time, since a shot being written changes only its own size and time.
std::vector<Shot> FindScreenshots(const Install& install,
                                  std::chrono::system_clock::time_point cutoff,
                                  FolderListings& listings = SharedFolderListings());

struct PreparedShot {
  std::string Jpeg;
  std::string Key;  // SHA-256 of the file as it lies on disk, lowercase hex
};

// A screenshot that could not be read just now: held open by another
// program, removed or replaced after it was listed, no permission, grown past
// kLargestShot. The message is the read's (ReadRegularFile's); the next pass
// may read it.
class ShotReadFault : public ErrorData {
 public:
  explicit ShotReadFault(const Error& cause) : ErrorData(cause.message(), cause.data()) {}
};

// Reads the file (ReadRegularFile: a regular file, links followed, at most
// kLargestShot bytes) and shrinks it to a JPEG. A read that fails gives a
// ShotReadFault; a picture that cannot be used gives "not a readable
// picture: <why>" (errUnreadablePicture reachable).
Result<PreparedShot> PrepareShot(const Shot& shot);

}  // namespace bv
