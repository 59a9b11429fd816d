/*
 * Creates symbolic links and recognises them; the target need not exist when the link is made.
 */
#include "platform/folder_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/path_text.h"

namespace bv {

Error MakeFolderLink(const std::filesystem::path& link, const std::filesystem::path& target) {
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    return Error::New("mklink " + PathToUtf8(link) + ": " + std::strerror(errno));
  }
  return Error();
}

bool IsLink(const std::filesystem::path& path) {
  struct stat st;
  // lstat looks at the entry itself; stat would follow the link and never report S_ISLNK.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace bv
