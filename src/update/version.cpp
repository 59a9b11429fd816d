/*
 * Reads release text in one pass, closing a number at each dot and once more at the end, and
 * compares two results position by position.
 */
#include "update/version.h"

#include <algorithm>

#include "base/ascii.h"

namespace bv {

std::optional<ReleaseVersion> ReleaseVersion::Parse(std::string_view text) {
  constexpr size_t kMaxParts = 4, kMaxDigits = 9;
  ReleaseVersion v;
  v.text_ = std::string(text);
  size_t digits = 0;
  uint32_t n = 0;
  for (char c : text) {
    if (c == '.') {
      // The number being closed is not stored yet, hence the plus one: in "1.2.3.4.5" the fourth
      // dot finds three stored and refuses the text.
      if (digits == 0 || v.parts_.size() + 1 == kMaxParts) return std::nullopt;
      v.parts_.push_back(n);
      n = 0;
      digits = 0;
    } else if (IsAsciiDigit(c) && digits < kMaxDigits) {
      // Nine digits reach 999999999 at most, which fits in 32 bits.
      n = n * 10 + static_cast<uint32_t>(c - '0');
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  v.parts_.push_back(n);
  return v;
}

std::strong_ordering ReleaseVersion::operator<=>(const ReleaseVersion& other) const {
  size_t n = std::max(parts_.size(), other.parts_.size());
  for (size_t i = 0; i < n; ++i) {
    uint32_t a = i < parts_.size() ? parts_[i] : 0;
    uint32_t b = i < other.parts_.size() ? other.parts_[i] : 0;
    if (a != b) return a <=> b;
  }
  return std::strong_ordering::equal;
}

}  // namespace bv
