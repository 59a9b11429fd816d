#include "base/ascii.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace bv {
namespace {

// Every byte against the C locale's classes, which is what the Lua reader and
// the URL checks expect; bytes above 0x7f and the end of input (-1) are in
// none.
TEST(AsciiTest, ClassesMatchTheCLocale) {
  for (int c = -1; c < 256; ++c) {
    SCOPED_TRACE(c);
    bool ascii = c >= 0 && c < 0x80;
    EXPECT_EQ(IsAsciiDigit(c), ascii && std::isdigit(c) != 0);
    EXPECT_EQ(IsAsciiLower(c), ascii && std::islower(c) != 0);
    EXPECT_EQ(IsAsciiUpper(c), ascii && std::isupper(c) != 0);
    EXPECT_EQ(IsAsciiAlpha(c), ascii && std::isalpha(c) != 0);
    EXPECT_EQ(IsAsciiAlnum(c), ascii && std::isalnum(c) != 0);
    EXPECT_EQ(IsAsciiSpace(c), ascii && std::isspace(c) != 0);
    EXPECT_EQ(IsAsciiHexDigit(c), ascii && std::isxdigit(c) != 0);
  }
}

TEST(AsciiTest, Numbers) {
  std::pair<std::string_view, bool> cases[] = {
      {"0", true},   {"0123456789", true}, {"", false},    {"12a", false},
      {" 1", false}, {"-1", false},        {"1.5", false}, {"\xD9\xA1", false},
  };
  for (auto [text, want] : cases) EXPECT_EQ(IsAsciiNumber(text), want) << text;
}

TEST(AsciiTest, HexValuesAndLowering) {
  std::pair<char, int> hex[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15},
                                {'g', -1}, {'/', -1}, {':', -1}, {'@', -1}};
  for (auto [c, want] : hex) EXPECT_EQ(AsciiHexValue(c), want) << c;
  EXPECT_EQ(AsciiLowered("HTTPS://Ex.AMPLE/Félix"), "https://ex.ample/félix");
  EXPECT_EQ(AsciiLowered(std::string("\xC3\x89Z", 3)), std::string("\xC3\x89z", 3));
}

}  // namespace
}  // namespace bv
