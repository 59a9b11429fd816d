/*
 * Fixed pairs are encoded and decoded in both directions, then malformed text is given to the
 * decoder, which must return no value.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

TEST(Base64Test, KnownVectorsRoundTrip) {
  std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string_view("\xff\xfe\x00", 3), "//4A"},
  };
  for (auto [plain, encoded] : cases) {
    EXPECT_EQ(Base64Encode(plain), encoded);
    EXPECT_EQ(Base64Decode(encoded), std::string(plain));
  }
}

TEST(Base64Test, RejectsNonCanonicalText) {
  // "Zh==" carries the same byte as "Zg==" but sets one of the four unused low bits, so it is
  // refused.
  for (std::string_view bad : {"Zg", "Zg=", "Z===", "Zh==", "Zm9v!A==", "=Zm9", "Zm=v", "Zm9v\n"}) {
    EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace bv
