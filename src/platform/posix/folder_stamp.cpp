#include "platform/folder_stamp.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cstdint>

namespace bv {
namespace {

int64_t Ns(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Local file systems of Linux; each sets a folder's modification and change
// times at every entry it adds, removes or renames (POSIX asks it of mkdir,
// creat, link, unlink, rename and the others). FAT and exFAT do too, in
// steps of up to two seconds, which the callers' settling time covers.
constexpr uint32_t kTracking[] = {
    0xEF53,      // ext2, ext3, ext4
    0x9123683E,  // btrfs
    0x58465342,  // xfs
    0x01021994,  // tmpfs
    0xF2F52010,  // f2fs
    0x794C7630,  // overlayfs
    0x2FC12FC1,  // zfs
    0xCA451A4E,  // bcachefs
    0x52654973,  // reiserfs
    0x3153464A,  // jfs
    0x4D44,      // vfat
    0x2011BAB0,  // exfat
    0x7366746E,  // ntfs3
};

std::optional<FolderStamp> stampAt(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderStamp{{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
                     Ns(st.st_mtim),
                     Ns(st.st_ctim)};
}

}  // namespace

std::optional<FolderStamp> StampFolder(const std::filesystem::path& path) {
  return stampAt(path.c_str());
}

// UTF-8 text is the native form of a path here.
std::optional<FolderStamp> StampFolderUtf8(const std::string& path) {
  return stampAt(path.c_str());
}

bool FolderTimesTrackEntries(const std::filesystem::path& path) {
  struct statfs fs;
  if (::statfs(path.c_str(), &fs) != 0) return false;
  const auto type = static_cast<uint32_t>(fs.f_type);
  return std::find(std::begin(kTracking), std::end(kTracking), type) != std::end(kTracking);
}

}  // namespace bv
