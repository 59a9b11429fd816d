// Reading the prefix out of a Lutris game configuration.
#include "platform/wine_host.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

TEST(WineHostTest, LutrisGamePrefix) {
  struct Case {
    std::string name, yaml;
    std::optional<std::string> want;
  } cases[] = {
      {"plain",
       "game:\n  exe: /p/drive_c/x.exe\n  prefix: /home/u/Games/wow\nwine:\n  version: x\n",
       "/home/u/Games/wow"},
      {"quoted and escaped", "game:\n  prefix: \"/home/u/Games/W\\xF6rld: \\\"x\\\"\"\n",
       "/home/u/Games/Wörld: \"x\""},
      {"folded over lines", "game:\n  prefix: '/home/u/a\n    b'\n", "/home/u/a b"},
      {"tilde kept", "game:\n  prefix: ~/Games/wow\n", "~/Games/wow"},
      {"null", "game:\n  prefix: ~\n", std::nullopt},
      {"empty", "game:\n  prefix: ''\n", std::nullopt},
      {"a list", "game:\n  prefix: [a, b]\n", std::nullopt},
      {"not under game", "prefix: /x\nsystem:\n  prefix: /y\n", std::nullopt},
      {"game not a map", "game: /x\n", std::nullopt},
      {"not a map", "- a\n- b\n", std::nullopt},
      {"broken", "game:\n  prefix: /x\n bad: indentation\n", std::nullopt},
      {"unclosed", "game: {prefix: /x\n", std::nullopt},
      {"deeply nested", "game: " + std::string(5000, '['), std::nullopt},
      {"no text", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LutrisGamePrefix(c.yaml), c.want) << c.name;
}

}  // namespace
}  // namespace bv
