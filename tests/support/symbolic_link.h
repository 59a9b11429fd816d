// A real symbolic link for a test, also under Wine, whose own
// CreateSymbolicLinkW makes none: there the link is a Linux one, made by
// ln, which is what Wine shows Windows programs as a symbolic link.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace bv::testing {

// Makes `link` point at `target`, a path relative to the link's folder
// (`_retail_`). An error where this system or account cannot make one.
Error MakeSymbolicLink(const std::string& target, const std::filesystem::path& link);

}  // namespace bv::testing
