#include "base/quote.h"

#include <utility>

#include "base/escape.h"

namespace bv {
namespace {

// Printable ASCII as it is but for " and \; the C escapes for the usual
// controls, \xNN for the others and for DEL.
constexpr EscapeRules kQuoteRules = [] {
  EscapeRules rules;
  for (int c = 0; c < 0x20; ++c) rules.ascii[c] = 'x';
  rules.ascii[0x7f] = 'x';
  for (auto [c, letter] : {std::pair{'"', '"'},
                           {'\\', '\\'},
                           {'\a', 'a'},
                           {'\b', 'b'},
                           {'\f', 'f'},
                           {'\n', 'n'},
                           {'\r', 'r'},
                           {'\t', 't'},
                           {'\v', 'v'}}) {
    rules.ascii[static_cast<unsigned char>(c)] = letter;
  }
  return rules;
}();

}  // namespace

std::string Quote(std::string_view s) {
  std::string out = "\"";
  AppendEscaped(out, s, kQuoteRules);
  out += '"';
  return out;
}

}  // namespace bv
