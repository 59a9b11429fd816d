// Text from outside (table keys, file contents, names) made fit for an error
// message or a log line: one line, valid UTF-8, bounded in size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bv {

// Enough for any name a person would read in a message.
inline constexpr size_t kShortTextLimit = 200;

// What ShortText's limit counts: characters as a reader sees them (a UTF-8
// character is one, an escape such as \n its length), or bytes where a size
// in bytes is the bound (a log line).
enum class Measure { kCharacters, kBytes };

// The text with control characters escaped: \n, \r and \t, other bytes below
// 0x20 and 0x7f as \xNN, the C1 controls U+0080 to U+009F as \u00NN, and
// bytes that are not UTF-8 as \xNN. A backslash stays as it is, so paths read
// naturally. A result that would be longer than `limit` is cut between two
// characters (never inside a sequence or an escape) and ends with "…", the
// whole at most `limit` (at least the "…" itself). Text that needs no escape
// and fits comes back unchanged.
std::string ShortText(std::string_view text, size_t limit = kShortTextLimit,
                      Measure measure = Measure::kCharacters);

}  // namespace bv
