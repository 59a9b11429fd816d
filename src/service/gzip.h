// Whole-buffer gzip compression in memory.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace bv {

// One gzip stream (RFC 1952) at level 6 with an empty header: no name, no
// comment, modification time 0.
Result<std::string> GzipCompress(std::string_view data);

}  // namespace bv
