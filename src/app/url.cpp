#include "app/url.h"

namespace bv {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::optional<ParsedURL> ParseURL(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
  ParsedURL url;
  for (char c : text.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    url.scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view rest = text.substr(colon + 1);
  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    if (c < 0x20 || c == 0x7f) return std::nullopt;
    if (c == '%' && (i + 2 >= rest.size() || !isHex(rest[i + 1]) || !isHex(rest[i + 2]))) {
      return std::nullopt;
    }
  }
  if (rest.starts_with("//")) {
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
  if (host.starts_with('[')) {
    host = host.substr(0, host.find(']') + 1);  // npos + 1 == 0: all of it
  } else {
    host = host.substr(0, host.find(':'));
  }
  std::string lower;
  for (char c : host) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

std::optional<std::string> WebAddress(std::string_view text) {
  std::optional<ParsedURL> url = ParseURL(text);
  if (!url || (url->scheme != "http" && url->scheme != "https")) return std::nullopt;
  return url->String();
}

}  // namespace bv
