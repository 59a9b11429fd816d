// Whole-buffer gzip in memory: the upload's compression and the backups'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace bv {

// One gzip stream (RFC 1952) at level 6 with an empty header: no name, no
// comment, modification time 0.
Result<std::string> GzipCompress(std::string_view data);

// The content of exactly one gzip stream (nothing may follow it). A damaged,
// cut or foreign stream is an error ("gzip: ..."), as is content larger than
// maxBytes; nothing larger than maxBytes is ever allocated.
Result<std::string> GzipDecompress(std::string_view gz, uint64_t maxBytes);

}  // namespace bv
