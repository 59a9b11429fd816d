// What was made of a small file, kept until the file changes. Discovery runs
// every ten seconds and the files it reads (a Wine prefix's registry, game
// launchers' configurations) almost never change: each is read and parsed
// again only when its size or modification time differs from the last read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/path_text.h"
#include "base/read_file.h"
#include "platform/file_query.h"

namespace bv {

template <typename T>
class FileMemo {
 public:
  // Beyond this many files the memo starts afresh, so that folders that come
  // and go cannot make it grow without end.
  static constexpr size_t kMaxFiles = 1024;

  // parse(content) of the file at path, links followed; the file is read only
  // when it is new to the memo or changed. Nothing when it is missing, a
  // folder, larger than max_bytes or cannot be read (tried again next time).
  std::optional<T> Get(const std::filesystem::path& path, int64_t max_bytes,
                       const std::function<T(const std::string&)>& parse) {
    return Get(PathToUtf8(path), max_bytes, parse);
  }
  // The same for a path given as UTF-8 text: a look at an unchanged file
  // makes no std::filesystem::path.
  std::optional<T> Get(const std::string& path, int64_t max_bytes,
                       const std::function<T(const std::string&)>& parse) {
    std::optional<FileInfo> info = StatFollowUtf8(path);
    if (!info || info->is_dir || info->size > max_bytes) return std::nullopt;
    {
      std::lock_guard lock(mu_);
      auto it = files_.find(path);
      if (it != files_.end() && it->second.size == info->size &&
          it->second.mod_ns == info->mod_ns) {
        return it->second.value;
      }
    }
    Result<std::string> text = ReadFile(PathFromUtf8(path));
    if (!text) return std::nullopt;
    T value = parse(*text);
    std::lock_guard lock(mu_);
    if (files_.size() >= kMaxFiles) files_.clear();
    files_.insert_or_assign(path, Entry{info->size, info->mod_ns, value});
    return value;
  }

 private:
  struct Entry {
    int64_t size;
    int64_t mod_ns;
    T value;
  };
  std::mutex mu_;
  std::map<std::string, Entry, std::less<>> files_;  // by the path's UTF-8 text
};

}  // namespace bv
