// Whole-buffer gzip in memory: the upload's compression and the backups'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace bv {

// libdeflate's levels: the upload's (its bytes cross the player's network)
// and the fastest, for copies that are read back only rarely (the backups).
inline constexpr int kGzipUploadLevel = 6;
inline constexpr int kGzipFastestLevel = 1;

// One gzip stream (RFC 1952) at the given level (1 to 12) with an empty
// header: no name, no comment, modification time 0.
Result<std::string> GzipCompress(std::string_view data, int level = kGzipUploadLevel);

// The content of exactly one gzip stream (nothing may follow it). A damaged,
// cut or foreign stream is an error ("gzip: ..."), as is content larger than
// maxBytes; nothing larger than maxBytes is ever allocated.
Result<std::string> GzipDecompress(std::string_view gz, uint64_t maxBytes);

}  // namespace bv
