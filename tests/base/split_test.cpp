/*
 * Splitting must return every piece between separators, which may be longer than one character.
 */
#include "base/split.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

TEST(SplitTest, GivesEveryPieceEmptyOnesToo) {
  struct Case {
    std::string_view text, separator;
    std::vector<std::string_view> want;
  } cases[] = {
      {"", "/", {""}},
      {"a", "/", {"a"}},
      {"_retail_/Acc/key/2024", "/", {"_retail_", "Acc", "key", "2024"}},
      {"/a//b/", "/", {"", "a", "", "b", ""}},
      {"Could not reach %s: %s", "%s", {"Could not reach ", ": ", ""}},
      {"%s%s", "%s", {"", "", ""}},
      {"100% %", "%s", {"100% %"}},  // a lone % is no separator
  };
  // There is one piece more than there are separators: "/a//b/" has four slashes and gives five,
  // and empty text gives one.
  for (const Case& c : cases) EXPECT_EQ(SplitAll(c.text, c.separator), c.want) << c.text;
}

}  // namespace
}  // namespace bv
