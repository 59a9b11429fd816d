/*
 * Decides from the text alone, without resolving names, whether a host is this machine: two fixed
 * spellings first, then a strict parse of four dotted numbers.
 */
#include "base/loopback_host.h"

#include <charconv>
#include <system_error>

#include "base/ascii.h"

namespace bv {

bool IsLoopbackHost(std::string_view host) {
  if (AsciiLowered(host) == "localhost" || host == "[::1]") return true;
  unsigned numbers[4];
  const char* p = host.data();
  const char* end = p + host.size();
  for (unsigned& n : numbers) {
    if (&n != numbers && (p == end || *p++ != '.')) return false;
    auto [next, ec] = std::from_chars(p, end, n);
    // The length limit rejects 0127, which the value test would accept as 127.
    if (ec != std::errc() || next == p || next - p > 3 || n > 255) return false;
    p = next;
  }
  return p == end && numbers[0] == 127;
}

}  // namespace bv
