// Reading strings out of game launchers' YAML configurations.
#include "platform/wine_host.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

TEST(WineHostTest, YamlStringOfALutrisConfiguration) {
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
  for (const Case& c : cases) EXPECT_EQ(YamlString(c.yaml, {"game", "prefix"}), c.want) << c.name;
}

// Bottles keeps its other root at the top level and each bottle's place
// under "Path"; the keys compare exactly.
TEST(WineHostTest, YamlStringAtAnyDepth) {
  const std::string data = "custom_bottles_path: /mnt/b\nPath: /mnt/p\na:\n  b:\n    c: deep\n";
  EXPECT_EQ(YamlString(data, {"custom_bottles_path"}), "/mnt/b");
  EXPECT_EQ(YamlString(data, {"Path"}), "/mnt/p");
  EXPECT_EQ(YamlString(data, {"path"}), std::nullopt);
  EXPECT_EQ(YamlString(data, {"a", "b", "c"}), "deep");
  EXPECT_EQ(YamlString(data, {"a", "b"}), std::nullopt);     // a mapping, not a string
  EXPECT_EQ(YamlString(data, {"Path", "x"}), std::nullopt);  // a string, not a mapping
  EXPECT_EQ(YamlString("just text", {}), "just text");
}

}  // namespace
}  // namespace bv
