// The per-user folders on Windows.
#include <gtest/gtest.h>

#include "base/path_text.h"
#include "platform/dirs.h"
#include "support/scoped_env.h"

namespace bv {
namespace {

// Sets AppData for the length of a test and checks that ConfigDir adds its own folder to it, that
// DataDir gives the same path, and that both fail when AppData is empty or has no value.
TEST(WindowsDirsTest, ConfigDirIsUnderAppData) {
  testing::ScopedEnv app_data("AppData", "C:\\Users\\Félix\\AppData\\Roaming");
  Result<std::filesystem::path> got = ConfigDir();
  ASSERT_TRUE(got.has_value()) << got.error().message();
  // The é also checks that text outside ASCII survives the way through a path.
  EXPECT_EQ(PathToUtf8(*got), "C:\\Users\\Félix\\AppData\\Roaming\\Brisvane");
  // The backups live beside the configuration.
  Result<std::filesystem::path> data = DataDir();
  ASSERT_TRUE(data.has_value()) << data.error().message();
  EXPECT_EQ(*data, *got);
}

TEST(WindowsDirsTest, ConfigDirFailsWithoutAppData) {
  for (std::optional<std::string> value :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    testing::ScopedEnv app_data("AppData", value);
    EXPECT_FALSE(ConfigDir().has_value());
    EXPECT_FALSE(DataDir().has_value());
  }
}

}  // namespace
}  // namespace bv
