/*
 * Lists a folder's entries with their kind, and reads one path's kind, size and modification time.
 * Listing describes a link as a link, while the stat functions follow it and describe its target,
 * so a dangling link gives nullopt there.
 */
#include "platform/file_query.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/path_text.h"
#include "platform/posix/posix_error.h"

namespace bv {

Result<std::vector<DirEntry>> ListDir(const std::filesystem::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return Fail(PosixError("open " + PathToUtf8(dir), errno));
  std::vector<DirEntry> entries;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry{name};
    unsigned char type = e->d_type;
    // Some file systems leave d_type unset, so lstat decides. If that fails too, the entry stays
    // listed with both flags false, as a FIFO or socket would be.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::lstat((dir / name).c_str(), &st) == 0) {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
    }
    entry.is_dir = type == DT_DIR;
    entry.is_link = type == DT_LNK;
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  // readdir promises no order. Names compare bytewise, so "B" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

namespace {

std::optional<FileInfo> statAt(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return std::nullopt;
  FileInfo info;
  info.is_dir = S_ISDIR(st.st_mode);
  info.size = st.st_size;
  // Widened before multiplying to stay in 64 bits: 5 s and 20 ns give 5000000020.
  info.mod_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return info;
}

}  // namespace

std::optional<FileInfo> StatFollow(const std::filesystem::path& path) {
  return statAt(path.c_str());
}

// UTF-8 text is the native form of a path here.
std::optional<FileInfo> StatFollowUtf8(const std::string& path) { return statAt(path.c_str()); }

}  // namespace bv
