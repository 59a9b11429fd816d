/*
 * Parses a proxy setting and its bypass list. Both go through SplitList, whose views point into
 * the caller's text, and the results are built as new strings. PickProxy yields one address with a
 * scheme, NoProxyList a comma-separated list that starts with the loopback names.
 */
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "platform/http_os.h"

namespace bv {
namespace {

constexpr std::string_view kLoopback = "localhost,127.0.0.1,::1";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Entries are separated by ';' or blanks.
std::vector<std::string_view> SplitList(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // Runs one step past the last character so that the final entry is closed too.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ';' || s[i] == ' ' || s[i] == '\t' || s[i] == '\r' ||
        s[i] == '\n') {
      std::string_view item = Trim(s.substr(start, i - start));
      if (!item.empty()) out.push_back(item);
      start = i + 1;
    }
  }
  return out;
}

std::string WithScheme(std::string_view address) {
  if (address.find("://") != std::string_view::npos) return std::string(address);
  return "http://" + std::string(address);
}

}  // namespace

std::string PickProxy(std::string_view list, std::string_view scheme) {
  std::string plain;
  for (std::string_view item : SplitList(list)) {
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      if (plain.empty()) plain = WithScheme(item);
      continue;
    }
    if (EqualsIgnoringAsciiCase(Trim(item.substr(0, eq)), scheme)) {
      std::string_view address = Trim(item.substr(eq + 1));
      if (!address.empty()) return WithScheme(address);
    }
  }
  return plain;
}

std::string NoProxyList(std::string_view bypass) {
  std::string out(kLoopback);
  for (std::string_view item : SplitList(bypass)) {
    if (item == "<local>") continue;  // covered by the loopback names
    // "*.lan" becomes "lan"; a wildcard left elsewhere, as in "10.*", drops the entry.
    if (item.starts_with("*.")) item.remove_prefix(2);
    if (item.empty() || item.find_first_of("*?<>,") != std::string_view::npos) continue;
    out += ',';
    out += item;
  }
  return out;
}

}  // namespace bv
