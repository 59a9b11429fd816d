// Links to folders: a directory junction on Windows (a mount-point reparse
// point set through the file-system API, no command interpreter involved), a
// symbolic link elsewhere. Either way IsLink sees it afterwards.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace bv {

// Makes `link` (which must not exist) lead to the folder `target`. The error
// reads "mklink <link>: <the system's reason>".
[[nodiscard]] Error MakeFolderLink(const std::filesystem::path& link,
                                   const std::filesystem::path& target);

// Whether path itself is a symbolic link or a junction. Other reparse points
// (cloud-storage placeholders) are not links; a reparse point whose kind
// cannot be read counts as one. Any other failure is false.
bool IsLink(const std::filesystem::path& path);

}  // namespace bv
