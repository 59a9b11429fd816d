#include "base/path_text.h"

namespace bv {

std::string JoinPath(std::string_view base, std::string_view name) {
  // Each pass joins a few hundred names; most are one plain element added to
  // a folder, which needs no parsing of either side. Whatever else (an empty
  // side, separators or a drive in the name, a drive-relative base on
  // Windows) goes through std::filesystem, which the plain case matches.
  constexpr bool kBackslash = std::filesystem::path::preferred_separator == '\\';
  constexpr std::string_view kSpecial = kBackslash ? "/\\:" : "/";
  auto isSeparator = [](char c) { return c == '/' || (kBackslash && c == '\\'); };
  if (!base.empty() && !name.empty() && name.find_first_of(kSpecial) == std::string_view::npos &&
      !(kBackslash && base.back() == ':')) {
    std::string out;
    out.reserve(base.size() + 1 + name.size());
    out.append(base);
    if (!isSeparator(base.back()))
      out.push_back(static_cast<char>(std::filesystem::path::preferred_separator));
    out.append(name);
    return out;
  }
  return PathToUtf8(PathFromUtf8(base) / PathFromUtf8(name));
}

}  // namespace bv
