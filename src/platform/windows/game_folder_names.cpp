#include "platform/game_folder_names.h"

#include "base/path_text.h"

namespace bv {

// NTFS and FAT look names up without regard to case by themselves.
std::string JoinGameFolder(std::string_view dir, std::string_view name) {
  return JoinPath(dir, name);
}

}  // namespace bv
