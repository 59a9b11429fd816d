/*
 * Quote puts text in double quotes and escapes quotes, backslashes, ASCII control characters and
 * invalid UTF-8 bytes with a backslash, while accented letters and other valid characters stay as
 * they are.
 */
#include "base/quote.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

TEST(QuoteTest, EscapesWhatCannotBeShownAsIs) {
  std::pair<std::string_view, std::string_view> cases[] = {
      {"DESKTOP-1", R"("DESKTOP-1")"},
      {"Félix's \"PC\"", R"("Félix's \"PC\"")"},
      {"a\\b\n\t", R"("a\\b\n\t")"},
      {"\a\v\b\f\r", R"("\a\v\b\f\r")"},
      {"<&> \u0085 \u2028", "\"<&> \u0085 \u2028\""},  // JSON's escapes are not Quote's
      {std::string_view("\x01\x7f\xff", 3), R"("\x01\x7f\xff")"},
      {"", R"("")"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(Quote(in), want);
}

}  // namespace
}  // namespace bv
