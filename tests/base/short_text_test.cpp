#include "base/short_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/utf8.h"

namespace bv {
namespace {

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = Utf8SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

TEST(ShortTextTest, EscapesControlsAndBadBytesKeepsTheRest) {
  std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"BrisvaneDB", "BrisvaneDB"},
      {"Félix € \U0001F600 \u00a0",
       "Félix € \U0001F600 \u00a0"},  // no-break space is not a control
      {R"(C:\Users\a "b")", R"(C:\Users\a "b")"},
      {"a\nb\r\tc", R"(a\nb\r\tc)"},
      {std::string_view("\0\x01\x1b\x1f\x7f", 5), R"(\x00\x01\x1b\x1f\x7f)"},
      {"\u0085\u009b", R"(\u0085\u009b)"},  // C1 controls: next line, CSI
      {"<&>\u2028", "<&>\u2028"},           // JSON's escapes are not these
      {"a\xff"
       "b\xc3",
       R"(a\xffb\xc3)"},
      {"\xed\xa0\x80", R"(\xed\xa0\x80)"},  // a surrogate is not UTF-8
  };
  for (auto [in, want] : cases) EXPECT_EQ(ShortText(in), want) << want;
}

TEST(ShortTextTest, CutsBetweenCharactersWithAnEllipsis) {
  const std::string cjk = "存档文件读取失败存档文件读取失败";  // 16 characters, 48 bytes
  const std::string cyrillic = "Сохранённые переменные";       // 22 characters, 43 bytes
  struct Case {
    std::string in;
    size_t limit;
    Measure measure;
    std::string want;
  } cases[] = {
      {std::string(200, 'x'), kShortTextLimit, Measure::kCharacters, std::string(200, 'x')},
      {std::string(201, 'x'), kShortTextLimit, Measure::kCharacters, std::string(199, 'x') + "…"},
      {std::string(1 << 20, 'x'), kShortTextLimit, Measure::kCharacters,
       std::string(199, 'x') + "…"},
      // Counted as a reader counts them, whatever their UTF-8 length.
      {cjk, 16, Measure::kCharacters, cjk},
      {cjk, 15, Measure::kCharacters, cjk.substr(0, 14 * 3) + "…"},
      {cyrillic, 22, Measure::kCharacters, cyrillic},
      {cyrillic, 12, Measure::kCharacters, "Сохранённые…"},
      {"😀😀😀", 2, Measure::kCharacters, "😀…"},
      {"aaaa\nbbbb", 6, Measure::kCharacters, "aaaa…"},  // the escape "\n" counts two
      {"aaa\nbbbb", 6, Measure::kCharacters, "aaa\\n…"},
      // In bytes: a log line's bound.
      {std::string(201, 'x'), 200, Measure::kBytes, std::string(197, 'x') + "…"},
      {"ééééé", 10, Measure::kBytes, "ééééé"},
      {"ééééé", 8, Measure::kBytes, "éé…"},  // not cut inside the third "é"
      {cjk, 20, Measure::kBytes, cjk.substr(0, 5 * 3) + "…"},
      {"aaaa\nbbbb", 8, Measure::kBytes, "aaaa…"},  // the escape "\n" is not split
      {"abcd", 0, Measure::kBytes, "…"},
      {"abcd", 0, Measure::kCharacters, "…"},
      {"ab", 0, Measure::kBytes, "ab"},  // the room of "…" itself
      {"a", 0, Measure::kCharacters, "a"},
  };
  for (const Case& c : cases) {
    std::string got = ShortText(c.in, c.limit, c.measure);
    EXPECT_EQ(got, c.want) << c.in << " " << c.limit;
  }
}

TEST(ShortTextTest, EveryCutKeepsTheLongestWholePrefix) {
  const std::string text = "a\u00e9\u20ac\U0001F600\n\x01\xff\\z\u0085";
  // How each character of the text is shown; a cut falls only between them.
  const std::string_view shown[] = {
      "a", "\u00e9", "\u20ac", "\U0001F600", R"(\n)", R"(\x01)", R"(\xff)", "\\", "z", R"(\u0085)",
  };
  std::string full;
  for (std::string_view s : shown) full += s;
  ASSERT_EQ(ShortText(text, full.size(), Measure::kBytes), full);
  for (size_t limit = 0; limit < full.size(); ++limit) {
    std::string want;
    for (std::string_view s : shown) {
      if (want.size() + s.size() + 3 > std::max<size_t>(limit, 3)) break;
      want += s;
    }
    want += "…";
    std::string got = ShortText(text, limit, Measure::kBytes);
    EXPECT_EQ(got, want) << limit;
    EXPECT_TRUE(ValidUtf8(got)) << limit;
  }
}

}  // namespace
}  // namespace bv
