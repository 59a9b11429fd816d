// Text cut at every place a separator stands.
#pragma once

#include <string_view>
#include <vector>

namespace bv {

// The pieces between the separators, in order, empty ones too: always one
// more piece than there are separators ("a//b" at "/" gives "a", "", "b";
// empty text gives one empty piece). The separator is not empty.
inline std::vector<std::string_view> SplitAll(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  for (size_t at = 0;;) {
    const size_t found = text.find(separator, at);
    pieces.push_back(text.substr(at, found == text.npos ? text.npos : found - at));
    if (found == text.npos) return pieces;
    at = found + separator.size();
  }
}

}  // namespace bv
