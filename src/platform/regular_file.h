// Reading files that come from an untrusted place (the player's disk) whole,
// with a size limit, without ever blocking on or streaming from something
// that only looks like a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/error.h"

namespace bv {

// What a path names in the end is not a regular file (a folder, pipe, socket
// or device). Found with Is() in the error's chain.
inline const Error errNotRegularFile = Error::New("not a regular file");

// The file is larger than the caller's limit. size is its size when opened,
// or, for a file that grew while it was read, the bytes seen (limit + 1).
struct FileTooLarge : ErrorData {
  FileTooLarge(const std::string& path, uint64_t size, uint64_t limit)
      : ErrorData(path + ": " + std::to_string(size) + " bytes exceeds the limit of " +
                  std::to_string(limit)),
        size(size),
        limit(limit) {}
  uint64_t size;
  uint64_t limit;
};

// Reads a regular file whole. Links are followed; anything that is not a
// regular file in the end (folder, pipe, socket, device) fails at once with
// "<path>: not a regular file" (errNotRegularFile) and never blocks. The size
// is taken from the opened file before anything is read; over maxBytes it
// fails with FileTooLarge without reading. The read itself is bounded too: a
// file that grows meanwhile is never read past maxBytes. Other errors name the
// path and keep the system's reason ("open <path>: ...", "read <path>: ...");
// on Windows a file another process holds open without sharing fails with the
// system's sharing-violation text. Thread-safe.
Result<std::string> ReadRegularFile(const std::filesystem::path& path, uint64_t maxBytes);

}  // namespace bv
