/*
 * The whole run of slashes at the end goes and those further in stay, so text made only of slashes
 * becomes empty.
 */
#include "base/trim_slashes.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

TEST(TrimSlashesTest, DropsOnlyTrailingSlashes) {
  std::pair<std::string_view, std::string_view> cases[] = {
      {"http://x:8080///", "http://x:8080"},
      {"https://x.example/", "https://x.example"},
      {"https://x.example/prefix", "https://x.example/prefix"},
      {"https://x.example/a//b/", "https://x.example/a//b"},
      {"///", ""},
      {"", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(TrimSlashes(in), want) << in;
}

}  // namespace
}  // namespace bv
