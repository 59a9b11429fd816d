// Release numbers as the release feed and the build write them: one to four
// decimal numbers joined by dots ("1.2.0"), compared number by number, a
// missing number counting as 0 ("1.2" == "1.2.0").
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv {

class ReleaseVersion {
 public:
  // Nothing for any other text: no letters, signs, blanks, empty parts, or
  // numbers of more than nine digits.
  static std::optional<ReleaseVersion> Parse(std::string_view text);

  std::strong_ordering operator<=>(const ReleaseVersion& other) const;
  bool operator==(const ReleaseVersion& other) const {
    return (*this <=> other) == std::strong_ordering::equal;
  }
  // The text it was parsed from.
  const std::string& Text() const { return text_; }

 private:
  std::vector<uint32_t> parts_;
  std::string text_;
};

}  // namespace bv
