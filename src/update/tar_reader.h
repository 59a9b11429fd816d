// A small reader of tar archives (POSIX ustar, with GNU long names and pax
// path records), enough for the Linux bundle: regular files, folders and
// symbolic links. Everything else is refused, as is any entry that would
// land outside the folder it is unpacked into: an absolute path, a ".."
// component, or a link whose target leaves the folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace bv {

struct TarEntry {
  enum class Kind { kFile, kFolder, kLink };
  Kind kind = Kind::kFile;
  std::string path;       // relative, '/'-separated, no "." or empty components
  std::string_view data;  // a file's bytes, inside the archive given
  std::string target;     // a link's target, as stored (relative)
  bool executable = false;
};

// The archive's entries in order, each checked as above. An archive that is
// cut, damaged (a header's checksum) or has more than maxEntries entries is
// an error naming the entry. The entries point into `tar`.
[[nodiscard]] Result<std::vector<TarEntry>> ReadTar(std::string_view tar,
                                                    size_t maxEntries = 10000);

}  // namespace bv
