// Web addresses handed to the desktop: parsed by the generic syntax of
// RFC 3986 (scheme, then the rest), the scheme compared in lower case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bv {

struct ParsedURL {
  std::string scheme;  // lower case
  std::string rest;    // everything after "scheme:"
  std::string String() const { return scheme + ":" + rest; }
};

// Nothing when the text is not an address: no valid scheme, a control
// character or blank where none may be, a broken %-escape, a bad host.
std::optional<ParsedURL> ParseURL(std::string_view text);

// The host of an address with an authority ("scheme://host..."), in lower
// case, without user information and port; an IPv6 host keeps its brackets.
// Empty when there is none.
std::string HostOf(const ParsedURL& url);

// The address written back out when it parses and its scheme is http or
// https; nothing otherwise.
std::optional<std::string> WebAddress(std::string_view text);

}  // namespace bv
