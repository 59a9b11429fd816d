#include "app/startup.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/app_files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace bv {
namespace {

using testing::Slurp;
using testing::Spit;

std::shared_ptr<Logger> memoryLog(std::vector<std::string>& lines) {
  return std::make_shared<Logger>([&lines](std::string_view l) { lines.emplace_back(l); },
                                  [] { return std::string("stamp"); });
}

TEST(StartupTest, TrimSlashes) {
  EXPECT_EQ(trimSlashes("http://x:8080///"), "http://x:8080");
  EXPECT_EQ(trimSlashes("///"), "");
  EXPECT_EQ(trimSlashes("http://x/a"), "http://x/a");
}

TEST(StartupTest, DamagedConfigurationIsMovedAsideAndDefaultsUsed) {
  testing::TempDir dir;
  EXPECT_TRUE(configMissing(dir.path()));
  Spit(dir.path() / "companion.json.bad", "an older damaged file");
  Spit(dir.path() / "companion.json", "{not json");
  EXPECT_FALSE(configMissing(dir.path()));

  std::vector<std::string> lines;
  auto log = memoryLog(lines);
  Result<std::unique_ptr<Config>> cfg = loadConfigRecovering(dir.path(), *log);
  ASSERT_TRUE(cfg) << cfg.error().message();
  EXPECT_TRUE((*cfg)->DeviceToken().empty());
  EXPECT_EQ(Slurp(dir.path() / "companion.json.bad"), "{not json");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "companion.json"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("stamp config: ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" (starting fresh)\n")) << lines[0];
}

TEST(StartupTest, ServerOverrideIsStoredWithoutTrailingSlashes) {
  testing::TempDir dir;
  std::vector<std::string> lines;
  auto log = memoryLog(lines);
  Result<std::unique_ptr<Config>> cfg = loadConfigRecovering(dir.path(), *log);
  ASSERT_TRUE(cfg);
  applyServer(**cfg, "http://127.0.0.1:8080//");
  EXPECT_EQ((*cfg)->Server, "http://127.0.0.1:8080");
  Result<std::unique_ptr<Config>> again = LoadConfig(dir.path());
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->Server, "http://127.0.0.1:8080");
  EXPECT_TRUE(lines.empty());
}

TEST(StartupTest, RootsPutTheConfiguredFoldersFirstAndAreBuiltAfresh) {
  testing::TempDir dir;
  testing::ScopedEnv pf("ProgramFiles", (dir.path() / "pf").string());
  testing::ScopedEnv pf86("ProgramFiles(x86)", std::nullopt);
  auto log = Logger::Discard();
  Result<std::unique_ptr<Config>> cfg = loadConfigRecovering(dir.path(), *log);
  ASSERT_TRUE(cfg);
  (*cfg)->WoWDirs = {"/games/b", "/games/a"};
  auto roots = rootsOf(**cfg);
  std::vector<std::string> first = roots();
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(first[0], "/games/b");
  EXPECT_EQ(first[1], "/games/a");
  EXPECT_TRUE(first.back().ends_with("World of Warcraft")) << first.back();
  (*cfg)->WoWDirs.push_back("/games/c");
  EXPECT_EQ(roots().size(), first.size() + 1);
}

}  // namespace
}  // namespace bv
