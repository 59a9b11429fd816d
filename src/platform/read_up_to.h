// The bounded read loop shared by the systems' ReadRegularFile.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/error.h"
#include "platform/large_memory.h"

namespace bv {

// Reads from `read` until it reports the end, into a string sized for
// `expected` bytes, holding at most limit + 1 bytes: a result longer than
// limit means the source had more than that. read(buffer, capacity) gives
// the count read, 0 at the end, or an error.
//
// The string is made one byte longer than expected, so the read that finds
// the end lands in it too; it only grows (and copies) when the source is
// longer than expected.
template <class ReadFn>
Result<std::string> ReadUpTo(uint64_t expected, uint64_t limit, ReadFn&& read) {
  std::string data;
  const uint64_t most = std::min<uint64_t>(limit, data.max_size() - 1) + 1;
  uint64_t want = std::min(expected, most - 1) + 1;
  size_t have = 0;
  bool end = false;
  Error err;
  for (;;) {
    const size_t target = static_cast<size_t>(want);
    // The count handed to the operation is not used: libstdc++ 12 passes the
    // grown capacity there, which may be more than asked for.
    data.resize_and_overwrite(target, [&](char* bytes, size_t) {
      AdviseLargeBuffer(bytes + have, target - have);
      PrefaultBuffer(bytes + have, target - have);
      while (have < target) {
        Result<size_t> got = read(bytes + have, target - have);
        if (!got) {
          err = std::move(got.error());
          break;
        }
        if (*got == 0) {
          end = true;
          break;
        }
        have += *got;
      }
      return have;
    });
    if (err) return Fail(std::move(err));
    if (end || have >= most) return data;
    want = want >= most / 2 ? most : std::max<uint64_t>(want * 2, 1 << 16);
    want = std::min(want, most);
  }
}

}  // namespace bv
