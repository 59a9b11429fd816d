// JSON text of a plain value tree.
#pragma once

#include <string>

#include "base/error.h"
#include "savedvars/value.h"

namespace bv::savedvars {

// Compact JSON with the JSON writer's settings; object members come out in
// ascending byte order of their names, as the tree keeps them. A NaN or an
// infinite number anywhere fails with "json: unsupported value: +Inf" (or
// -Inf, NaN). sizeHint: the expected length, if known (room is reserved
// for it up front, which saves copies for large values). A text that would
// grow past limit bytes (0: no limit) fails with errJsonTooLong soon after it
// passes the limit.
inline const Error errJsonTooLong = Error::New("JSON text too long");
Result<std::string> ToJson(const Value& value, size_t sizeHint = 0, size_t limit = 0);
// The same text appended to *out, with limit counting only the bytes
// appended; on failure *out is as it was.
Error AppendJson(const Value& value, std::string* out, size_t limit = 0);

}  // namespace bv::savedvars
