// What discovery finds at each place it looks, for a player to read or paste
// into a support request (-list-game-folders). Looks at the disk afresh.
#pragma once

#include <string>
#include <vector>

namespace bv {

struct PlaceLook {
  enum class State {
    kFound,       // holds flavor folders (flavors)
    kMissing,     // nothing there
    kNotFolder,   // a file
    kNoFlavor,    // a folder without a flavor folder
    kUnreadable,  // a folder that cannot be listed
    kSame,        // the same folder as an earlier place (by file identity)
  };
  std::string dir;
  State state = State::kMissing;
  std::vector<std::string> flavors;  // for kFound, by name
};

// Each of roots in order, as FindInstalls goes through them.
std::vector<PlaceLook> LookAtPlaces(const std::vector<std::string>& roots);

}  // namespace bv
