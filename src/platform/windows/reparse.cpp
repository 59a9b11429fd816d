#include "platform/windows/reparse.h"

#include "platform/windows/scoped_handle.h"

namespace bv {

bool ReparsePointIsLink(const std::filesystem::path& path) {
  ScopedHandle h(CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FILE_ATTRIBUTE_TAG_INFO info = {};
  if (!h.valid() ||
      !GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &info, sizeof info)) {
    return true;
  }
  // Wine opens what its (Linux) symbolic link leads to, not the link: no
  // reparse attribute, tag 0, which no real reparse point has.
  if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || info.ReparseTag == 0) {
    return true;
  }
  return IsLinkReparseTag(info.ReparseTag);
}

}  // namespace bv
