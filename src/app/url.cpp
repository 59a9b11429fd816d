/*
 * Splits an address into a lower-cased scheme and a rest kept byte for byte, once its characters
 * pass the checks. WebAddress goes through ParseURL and then admits two schemes, while HostOf cuts
 * the host out of a rest that was already split.
 */
#include "app/url.h"

#include "base/ascii.h"

namespace bv {

std::optional<ParsedURL> ParseURL(std::string_view text) {
  size_t colon = text.find(':');
  // The test for colon == 0 comes first, so text[0] exists when it is read.
  if (colon == std::string_view::npos || colon == 0 || !IsAsciiAlpha(text[0])) return std::nullopt;
  ParsedURL url;
  for (char c : text.substr(0, colon)) {
    if (!IsAsciiAlnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    url.scheme += AsciiLower(c);
  }
  std::string_view rest = text.substr(colon + 1);
  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    if (c < 0x20 || c == 0x7f) return std::nullopt;
    if (c == '%' &&
        (i + 2 >= rest.size() || !IsAsciiHexDigit(rest[i + 1]) || !IsAsciiHexDigit(rest[i + 2]))) {
      return std::nullopt;
    }
  }
  if (rest.starts_with("//")) {
    // Without a delimiter, npos - 2 is still huge and substr clamps it to the end.
    std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    std::string_view host = authority.substr(authority.rfind('@') + 1);  // npos + 1 == 0
    for (char c : host) {
      if (c == ' ' || c == '<' || c == '>' || c == '"' || c == '\\' || c == '^' || c == '`' ||
          c == '{' || c == '|' || c == '}') {
        return std::nullopt;
      }
    }
  }
  url.rest = std::string(rest);
  return url;
}

std::string HostOf(const ParsedURL& url) {
  std::string_view rest = url.rest;
  if (!rest.starts_with("//")) return "";
  std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  std::string_view host = authority.substr(authority.rfind('@') + 1);  // npos + 1 == 0
  // Brackets are handled first because an IPv6 host contains colons itself: "[::1]:80" gives
  // "[::1]", where a cut at the first colon would leave "[".
  if (host.starts_with('[')) {
    host = host.substr(0, host.find(']') + 1);  // npos + 1 == 0: all of it
  } else {
    host = host.substr(0, host.find(':'));
  }
  return AsciiLowered(host);
}

std::optional<std::string> WebAddress(std::string_view text) {
  std::optional<ParsedURL> url = ParseURL(text);
  if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  return url->String();
}

}  // namespace bv
